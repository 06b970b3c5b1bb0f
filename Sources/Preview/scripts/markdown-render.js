// Renders the hidden raw markdown of the page into "rendered": marked turns it into HTML, DOMPurify removes
// scripts, handlers and anything active (handing back nodes, never a string that is parsed again), then it goes into
// the page. Without either script the raw text is shown.
//
// The page holds the first pages of the text ("raw"); the rest, if any, is a script of the page's own, named by the
// data-more attribute, that hands it over in a "tobrel-markdown-rest" event. The first screen is rendered from the
// first part, and the rest is loaded once that screen is out.
//
// A long document is cut into slices at block boundaries (blank lines outside fenced code), so that the first screen
// shows once its own slice is rendered. The slices after it are rendered in later tasks, a few milliseconds at a
// time, so frames keep coming. A document too large to hold rendered at once keeps its slices as markdown and renders
// only those near the view, giving back the ones far from it. Find and in-page links reach every slice: before a
// find the slices holding the query are rendered, and a link to a name not in the page renders the slice that
// defines it.
//
// The page comes with its first screen already rendered ("first-screen", made by the program in CommonMark's safe
// mode), so it paints before these scripts have loaded. The script's own rendering takes its place in the same task
// that renders the script's first screen, so no frame shows neither.
(function () {
  'use strict';
  var rawElement = document.getElementById('raw');
  var rendered = document.getElementById('rendered');
  var firstScreen = document.getElementById('first-screen');
  function dropFirstScreen() {
    if (firstScreen) firstScreen.remove();
    firstScreen = null;
  }
  if (!rawElement || !rendered) return;
  var lead = rawElement.textContent;
  var more = rawElement.getAttribute('data-more');
  // The hidden copy has done its work; left in the page, find would count (and scroll to) every match twice.
  rawElement.remove();

  var SLICE_CHARS = 16384;
  // The first slices are smaller: the first screen waits only for what it shows (rendering and sanitizing cost
  // grows with the slice, and the engine is still cold).
  var FIRST_SLICE_CHARS = 2048;
  // Above this many characters a document is rendered near the view only; below it, whole.
  var WHOLE_DOCUMENT_CHARS = 3 * 1024 * 1024;
  // In a document rendered near the view, at most this many slices are held rendered.
  var RENDERED_SLICES = 40;
  var BUDGET_MS = 12;

  // The whole text, with the rest of it loaded from the page's own script named by data-more.
  function whenWhole(use) {
    var taken = false;
    var take = function (rest) {
      if (taken) return;
      taken = true;
      var whole = lead + rest;
      lead = null;
      use(whole);
    };
    if (!more) {
      take('');
      return;
    }
    document.addEventListener('tobrel-markdown-rest', function (event) {
      take(typeof event.detail === 'string' ? event.detail : '');
    });
    var script = document.createElement('script');
    // The page's base is the document's address, so the script's is made from the page's own.
    script.src = location.href.split('#')[0].split('?')[0] + '/' + more;
    script.onerror = function () { take(''); };
    document.head.appendChild(script);
  }

  function showRaw(raw) {
    dropFirstScreen();
    var pre = document.createElement('pre');
    pre.textContent = raw;
    rendered.textContent = '';
    rendered.appendChild(pre);
  }

  var parse = null;
  if (typeof marked === 'object' && marked && typeof marked.parse === 'function') parse = function (s) { return marked.parse(s); };
  else if (typeof marked === 'function') parse = marked;
  var canSanitize = typeof DOMPurify === 'function' && typeof DOMPurify.sanitize === 'function';
  if (!parse || !canSanitize) {
    whenWhole(showRaw);
    return;
  }

  var listItem = /^(?:[-*+]|\d{1,9}[.)])(?:[ \t]|$)/;

  function isSpace(c) {
    return c === 32 || c === 9 || c === 13;
  }

  // The fence a line opens or closes ("```", "~~~~", …), or null; read only for lines whose first character after
  // at most three spaces is a backtick or a tilde.
  function fenceAt(text, at, end) {
    var i = at;
    while (i < end && i - at < 3 && text.charCodeAt(i) === 32) i++;
    var c = text.charCodeAt(i);
    if (c !== 96 && c !== 126) return null;
    var j = i;
    while (j < end && text.charCodeAt(j) === c) j++;
    return j - i >= 3 ? { mark: c, length: j - i, onlyMark: text.slice(j, end).trim() === '' } : null;
  }

  // Cuts the text into slices of about SLICE_CHARS characters (the first ones smaller). A cut goes before a line that starts a new top-level
  // block after a blank line (no indent, no list item), never inside fenced code; a long list or a run of indented
  // blocks is cut at any blank line once its slice has grown much larger.
  function split(text) {
    var slices = [];
    var sliceStart = 0;
    var at = 0;
    var previousBlank = false;
    var fence = null;
    while (at < text.length) {
      var feed = text.indexOf('\n', at);
      var end = feed < 0 ? text.length : feed;
      var first = text.charCodeAt(at);
      var blank = at === end;
      if (!blank && isSpace(first)) {
        var k = at;
        while (k < end && isSpace(text.charCodeAt(k))) k++;
        blank = k === end;
      }
      var target = Math.min(SLICE_CHARS, FIRST_SLICE_CHARS << slices.length);
      if (fence === null && !blank && previousBlank && at - sliceStart >= target) {
        var clean = !isSpace(first) && !listItem.test(text.slice(at, Math.min(end, at + 12)));
        if (clean || at - sliceStart >= 8 * target) {
          slices.push(text.slice(sliceStart, at));
          sliceStart = at;
        }
      }
      if (!blank && (first === 96 || first === 126 || first === 32)) {
        var marker = fenceAt(text, at, end);
        if (fence === null) {
          if (marker) fence = marker;
        } else if (marker && marker.mark === fence.mark && marker.length >= fence.length && marker.onlyMark) {
          fence = null;
        }
      }
      previousBlank = blank;
      at = end + 1;
    }
    if (sliceStart < text.length || slices.length === 0) slices.push(text.slice(sliceStart));
    return { slices: slices, endsInFence: fence !== null };
  }

  var sources = [];
  var sections = [];
  var isRendered = [];
  var renderedCount = 0;
  var pinned = {};
  // Link reference definitions hold for the whole document, so every slice is rendered with all of them.
  var definitions = '';
  var endsInFence = false;
  var wholeDocument = true;

  function definitionsIn(text, sliceCount) {
    if (sliceCount < 2 || text.indexOf(']:') === -1) return '';
    var found = text.match(/^ {0,3}\[[^\]\n]+\]:[ \t]*\S[^\n]*$/gm);
    return found ? '\n\n' + found.slice(0, 10000).join('\n') + '\n' : '';
  }

  function estimatedHeight(source) {
    var lines = 1;
    for (var i = source.indexOf('\n'); i >= 0; i = source.indexOf('\n', i + 1)) lines++;
    return Math.max(24, Math.round(lines * 18 + source.length / 90 * 26));
  }

  // Sections for the slices from `from` on, each as tall as its slice is estimated to be.
  function addSections(from) {
    var all = document.createDocumentFragment();
    for (var i = from; i < sources.length; i++) {
      var section = document.createElement('div');
      section.className = 'md-slice';
      section.style.minHeight = estimatedHeight(sources[i]) + 'px';
      sections.push(section);
      isRendered.push(false);
      all.appendChild(section);
    }
    rendered.appendChild(all);
  }

  function render(index) {
    if (isRendered[index]) return;
    var source = sources[index];
    var last = index === sources.length - 1;
    if (definitions && !(last && endsInFence)) source += definitions;
    var fragment = null;
    try {
      fragment = DOMPurify.sanitize(parse(source), { RETURN_DOM_FRAGMENT: true });
    } catch (e) {
      fragment = null;
    }
    var section = sections[index];
    section.textContent = '';
    if (fragment) {
      section.appendChild(fragment);
    } else {
      var pre = document.createElement('pre');
      pre.textContent = sources[index];
      section.appendChild(pre);
    }
    section.style.minHeight = '';
    isRendered[index] = true;
    renderedCount++;
  }

  // Gives back the rendered slices farthest from `near`, keeping their height so the page does not move.
  function release(near) {
    if (wholeDocument || renderedCount <= RENDERED_SLICES) return;
    var order = [];
    for (var i = 0; i < sections.length; i++)
      if (isRendered[i] && !pinned[i]) order.push(i);
    order.sort(function (a, b) { return Math.abs(b - near) - Math.abs(a - near); });
    for (var k = 0; k < order.length && renderedCount > RENDERED_SLICES; k++) {
      var index = order[k];
      if (Math.abs(index - near) <= 2) break;
      var section = sections[index];
      var height = section.getBoundingClientRect().height;
      section.textContent = '';
      section.style.minHeight = Math.max(24, Math.round(height)) + 'px';
      isRendered[index] = false;
      renderedCount--;
    }
  }

  // The first screen at once: slices until their estimated height fills it.
  function renderFirstScreen() {
    var screen = Math.max(window.innerHeight || 0, 600) * 1.5;
    for (var shown = 0, filled = 0; shown < sections.length && (shown === 0 || filled < screen); shown++) {
      filled += estimatedHeight(sources[shown]);
      render(shown);
    }
    if (sections.length) dropFirstScreen();
  }

  // From the first part alone, the slices it holds whole: all but its last, which may go on in the rest. A cut
  // depends only on the text before it, so these are the whole document's first slices too.
  var early = 0;
  if (more) {
    var leadCut = split(lead);
    sources = leadCut.slices.slice(0, leadCut.slices.length - 1);
    definitions = definitionsIn(lead, 2);
    addSections(0);
    renderFirstScreen();
    early = sources.length;
  }
  // Timing marks for the benchmarks: the first screen rendered from the first part, and the whole text taken in.
  if (early) performance.mark('markdown-first-screen');

  var nearby = typeof IntersectionObserver === 'function'
    ? new IntersectionObserver(function (entries) {
      entries.forEach(function (entry) {
        if (!entry.isIntersecting) return;
        var index = sections.indexOf(entry.target);
        if (index < 0) return;
        render(index);
        release(index);
      });
    }, { rootMargin: '150% 0px 150% 0px' })
    : null;

  // The rest of a whole document in document order, a few milliseconds per task.
  var next = 0;
  function renderMore() {
    var started = performance.now();
    while (next < sections.length && performance.now() - started < BUDGET_MS) render(next++);
    if (next < sections.length) setTimeout(renderMore, 0);
  }

  function takeWhole(raw) {
    var cut = split(raw);
    var kept = early <= cut.slices.length;
    for (var i = 0; kept && i < early; i++) kept = cut.slices[i] === sources[i];
    if (!kept) {
      rendered.textContent = '';
      sections = [];
      isRendered = [];
      renderedCount = 0;
      early = 0;
    }
    sources = cut.slices;
    endsInFence = cut.endsInFence;
    wholeDocument = raw.length <= WHOLE_DOCUMENT_CHARS;
    var whole = definitionsIn(raw, sources.length);
    raw = null;
    if (whole !== definitions) {
      // A definition further on changes what the slices shown so far link to.
      definitions = whole;
      for (var j = 0; j < early; j++) {
        if (!isRendered[j]) continue;
        isRendered[j] = false;
        renderedCount--;
        render(j);
      }
    }
    addSections(early);
    renderFirstScreen();
    performance.mark('markdown-whole');
    if (nearby) sections.forEach(function (s) { nearby.observe(s); });
    if (wholeDocument && sections.length > 1) {
      // After the first frame is out.
      requestAnimationFrame(function () { setTimeout(renderMore, 0); });
    } else if (!nearby) {
      for (var k = 0; k < sections.length; k++) render(k);
    }
  }
  if (early) {
    // The rest once the first screen is out and the page has loaded: a script added before the load holds it, and
    // the viewer's loading indicator with it, until the whole text is in. A page out of sight gets no frames and a
    // slow image holds the load, so neither is waited for long.
    var asked = false;
    var ask = function () {
      if (!asked) whenWhole(takeWhole);
      asked = true;
    };
    var loaded = function () {
      requestAnimationFrame(function () { setTimeout(ask, 0); });
      setTimeout(ask, 500);
    };
    if (document.readyState === 'complete') loaded();
    else window.addEventListener('load', loaded);
    setTimeout(ask, 3000);
  } else {
    whenWhole(takeWhole);
  }

  function renderAll() {
    for (var i = 0; i < sections.length; i++) render(i);
  }

  // The find script asks for the slices holding its query before it walks the page (see web-find.js).
  document.addEventListener('tobrel-find', function () {
    pinned = {};
    var query = document.documentElement.getAttribute('data-tobrel-find') || '';
    document.documentElement.removeAttribute('data-tobrel-find');
    if (!query) return;
    if (wholeDocument) {
      renderAll();
      return;
    }
    var q = query.toLowerCase();
    for (var i = 0; i < sources.length; i++) {
      if (sources[i].toLowerCase().indexOf(q) !== -1) {
        render(i);
        pinned[i] = true;
      }
    }
  });

  function escapedForSearch(text) {
    return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  }

  // In-page links: the page's base is the document's own address, so "#name" is followed here rather than by
  // navigation. The target may sit in a slice that is not rendered yet.
  document.addEventListener('click', function (event) {
    var link = event.target && event.target.closest ? event.target.closest('a[href]') : null;
    if (!link) return;
    var href = link.getAttribute('href') || '';
    if (href.charAt(0) !== '#') return;
    event.preventDefault();
    var name = decodeURIComponent(href.slice(1));
    if (!name) {
      window.scrollTo(0, 0);
      return;
    }
    var find = function () {
      return document.getElementById(name) || document.getElementsByName(name)[0] || null;
    };
    var target = find();
    if (!target) {
      var defines = new RegExp('(?:id|name)\\s*=\\s*["\']?' + escapedForSearch(name) + '(?:["\'\\s>/]|$)', 'i');
      for (var i = 0; i < sources.length && !target; i++) {
        if (!isRendered[i] && defines.test(sources[i])) {
          render(i);
          pinned[i] = true;
          target = find();
        }
      }
    }
    if (target) target.scrollIntoView({ block: 'start' });
  });
})();
