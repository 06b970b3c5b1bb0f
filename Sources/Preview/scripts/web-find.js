// The in-page find: marks every case-insensitive occurrence of a query, colours the current one and scrolls to it.
// Installed in the application's own script world, so the page can neither see nor replace window.__vezeva.
(function () {
  'use strict';
  if (window.__vezeva) return;
  var SCROLL_OPTS = { block: 'center', behavior: 'smooth' };

  function clear(self) {
    for (var i = 0; i < self.marks.length; i++) {
      var mark = self.marks[i];
      if (mark.parentNode) mark.parentNode.replaceChild(document.createTextNode(mark.textContent), mark);
    }
    try { document.body.normalize(); } catch (e) { }
    self.marks = [];
    self.current = -1;
  }

  function refresh(self) {
    for (var i = 0; i < self.marks.length; i++) {
      self.marks[i].style.background = i === self.current ? '#e1b982' : '#cda873';
      self.marks[i].style.color = '#000';
    }
    if (self.current >= 0 && self.current < self.marks.length)
      self.marks[self.current].scrollIntoView(SCROLL_OPTS);
  }

  function accepted(node) {
    var parent = node.parentElement;
    if (!parent) return NodeFilter.FILTER_REJECT;
    if (parent.closest('script, style, noscript')) return NodeFilter.FILTER_REJECT;
    if (parent.classList.contains('vezeva')) return NodeFilter.FILTER_REJECT;
    return NodeFilter.FILTER_ACCEPT;
  }

  window.__vezeva = {
    marks: [],
    current: -1,
    clear: function () { clear(this); },
    highlight: function (query) {
      clear(this);
      if (query === undefined || query === null || query === '') return 0;
      var q = String(query).toLowerCase();
      if (!q) return 0;
      if (!document.body) return 0;
      // A page that renders its content in parts (the markdown page) renders the parts holding the query first.
      document.documentElement.setAttribute('data-tobrel-find', String(query));
      document.dispatchEvent(new CustomEvent('tobrel-find'));
      document.documentElement.removeAttribute('data-tobrel-find');
      var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, { acceptNode: accepted });
      var nodes = [];
      var node;
      while ((node = walker.nextNode())) {
        if (node.nodeValue.toLowerCase().indexOf(q) !== -1) nodes.push(node);
      }
      var marks = [];
      nodes.forEach(function (textNode) {
        var text = textNode.nodeValue;
        var lower = text.toLowerCase();
        var fragment = document.createDocumentFragment();
        var from = 0;
        var at;
        while ((at = lower.indexOf(q, from)) !== -1) {
          if (at > from) fragment.appendChild(document.createTextNode(text.slice(from, at)));
          var mark = document.createElement('mark');
          mark.className = 'vezeva';
          mark.style.background = '#cda873';
          mark.style.color = '#000';
          mark.textContent = text.slice(at, at + q.length);
          fragment.appendChild(mark);
          marks.push(mark);
          from = at + q.length;
        }
        if (from < text.length) fragment.appendChild(document.createTextNode(text.slice(from)));
        textNode.parentNode.replaceChild(fragment, textNode);
      });
      this.marks = marks;
      this.current = marks.length > 0 ? 0 : -1;
      refresh(this);
      return marks.length;
    },
    next: function () {
      if (this.marks.length === 0) return -1;
      this.current = (this.current + 1) % this.marks.length;
      refresh(this);
      return this.current;
    },
    prev: function () {
      if (this.marks.length === 0) return -1;
      this.current = (this.current - 1 + this.marks.length) % this.marks.length;
      refresh(this);
      return this.current;
    }
  };
})();
