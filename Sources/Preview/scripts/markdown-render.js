// Renders the hidden raw markdown of the page into "rendered": marked turns it into HTML, DOMPurify removes
// scripts, handlers and anything active, then it goes into the page. Without either script the raw text is shown.
(function () {
  'use strict';
  var rawElement = document.getElementById('raw');
  var rendered = document.getElementById('rendered');
  if (!rawElement || !rendered) return;
  var raw = rawElement.textContent;
  // The hidden copy has done its work; left in the page, find would count (and scroll to) every match twice.
  rawElement.remove();
  var html = null;
  try {
    if (typeof marked === 'object' && marked && typeof marked.parse === 'function') html = marked.parse(raw);
    else if (typeof marked === 'function') html = marked(raw);
  } catch (e) {
    html = null;
  }
  if (typeof html === 'string' && typeof DOMPurify === 'function' && typeof DOMPurify.sanitize === 'function') {
    rendered.innerHTML = DOMPurify.sanitize(html);
    return;
  }
  var pre = document.createElement('pre');
  pre.textContent = raw;
  rendered.appendChild(pre);
})();
