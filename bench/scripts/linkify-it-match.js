// Times linkify-it's match() over a text file, for bench_path_detection to set beside PathDetector::detectAll on
// the same text. Prints one line: the median milliseconds of the timed runs and the number of links found.
//   node linkify-it-match.js FILE [RUNS]
'use strict';
const fs = require('fs');
const path = require('path');
const LinkifyIt = require(path.join(__dirname, '..', '..', 'node_modules', 'linkify-it'));

const text = fs.readFileSync(process.argv[2], 'utf8');
const runs = Number(process.argv[3] || 20);
const linkify = new LinkifyIt();
let found = 0;
// Warm-up: the first calls compile the patterns and let the engine optimise.
for (let i = 0; i < 3; i++) found = (linkify.match(text) || []).length;
const times = [];
for (let i = 0; i < runs; i++) {
  const start = process.hrtime.bigint();
  found = (linkify.match(text) || []).length;
  times.push(Number(process.hrtime.bigint() - start) / 1e6);
}
times.sort((a, b) => a - b);
console.log(JSON.stringify({ median_ms: times[Math.floor(times.length / 2)], links: found }));
