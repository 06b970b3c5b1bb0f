// Renders the hidden raw markdown of the page into "rendered": marked turns it into HTML, DOMPurify removes
// scripts, handlers and anything active (handing back nodes, never a string that is parsed again), then it goes into
// the page. Without either script the raw text is shown.
//
// The page holds the first pages of the text ("raw"); the rest, if any, is a script of the page's own, named by the
// data-more attribute, that hands it over in a "tobrel-markdown-rest" event. The first screen is rendered from the
// first part, and the rest is loaded once that screen is out. A very long text is never handed over whole: "raw"
// holds its first parts and data-parts the size of every part, the program cut them at block boundaries, and the
// page asks for each other part as it comes near the view and gives it back (text and nodes) once it is far.
//
// A long document is cut into slices at block boundaries (blank lines outside fenced code), so that the first screen
// shows once its own slice is rendered. The slices after it are rendered in later tasks, a few milliseconds at a
// time, so frames keep coming. A document too large to hold rendered at once keeps its slices as markdown and renders
// only those near the view, giving back the ones far from it. Find and in-page links reach every slice: before a
// find the slices holding the query are rendered, and a link to a name not in the page renders the slice that
// defines it.
//
// The page comes with its first screen already rendered ("first-screen", made by the program in CommonMark's safe
// mode), and the script begins only once the page has said that screen is painted: the script's own rendering of the
// first slices takes the parser's task otherwise, and the page's first frame waited for it (50 ms for a short note,
// more for a long document's first screen), or, begun after the frame, it held up the paint's report. The script's
// rendering then takes the program's place in the same task that renders the script's first screen, so no frame
// shows neither. A page that gets no frames (out of sight) begins after a moment all the same.
(function () {
  'use strict';
  var begun = false;
  function begin() {
    if (begun) return;
    begun = true;
    renderPage();
  }
  // Once the page has said its first paint is out (page-painted.js): begun any earlier, the script's first task
  // holds up the paint's report, and the program keeps its loading cover over the painted page meanwhile. A page
  // out of sight never paints and begins after a moment; one that says nothing about its paint, after a while.
  if (document.documentElement.hasAttribute('data-tobrel-painted')) setTimeout(begin, 0);
  else document.addEventListener('tobrel-painted', function () { setTimeout(begin, 0); });
  setTimeout(begin, document.hidden ? 100 : 1000);
  // A find before then begins at once, and is told again to the page's own listener, which renders what it needs
  // before the find walks the page.
  document.addEventListener('tobrel-find', function () {
    if (begun) return;
    begin();
    document.dispatchEvent(new CustomEvent('tobrel-find'));
  });

  function renderPage() {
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
    // A long document comes in parts: the page holds the first ones and the size of each ("length:lines"); the
    // program hands over any other when asked (see askPart).
    var partSizes = rawElement.hasAttribute('data-parts')
      ? rawElement.getAttribute('data-parts').split(',').map(function (size) {
        var pair = size.split(':');
        return { length: +pair[0], lines: +pair[1] };
      })
      : null;
    var leadParts = +(rawElement.getAttribute('data-lead-parts') || 0);
    var partsEndInFence = rawElement.hasAttribute('data-ends-in-fence');
    var definitionsElement = document.getElementById('definitions');
    var givenDefinitions = definitionsElement ? definitionsElement.textContent : '';
    // The hidden copies have done their work; left in the page, find would count (and scroll to) every match twice.
    rawElement.remove();
    if (definitionsElement) definitionsElement.remove();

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
      if (partSizes) showRaw(lead);
      else whenWhole(showRaw);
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

    function heightFor(lines, length) {
      return Math.max(24, Math.round(lines * 18 + length / 90 * 26));
    }

    function estimatedHeight(source) {
      var lines = 1;
      for (var i = source.indexOf('\n'); i >= 0; i = source.indexOf('\n', i + 1)) lines++;
      return heightFor(lines, source.length);
    }

    // The height of slice i before it is rendered: from its text, or for a part not here, from its size (the taller
    // of its lines and its wrapped characters), kept well inside the engine's largest layout height (2^25 pixels):
    // past that every position is clamped and the parts there all count as in view.
    var partScale = 1;
    if (partSizes) {
      var total = 0;
      partSizes.forEach(function (size) { total += partHeight(size); });
      partScale = Math.min(1, 16000000 / Math.max(1, total));
    }
    function partHeight(size) {
      return Math.max(24, (size.lines + 1) * 18, size.length / 90 * 26);
    }
    function sliceHeight(i) {
      if (partSizes) return Math.max(24, Math.round(partHeight(partSizes[i]) * partScale));
      return estimatedHeight(sources[i]);
    }

    // Sections for the slices from `from` on, each as tall as its slice is estimated to be.
    function addSections(from) {
      var all = document.createDocumentFragment();
      for (var i = from; i < sources.length; i++) {
        var section = document.createElement('div');
        section.className = 'md-slice';
        section.style.minHeight = sliceHeight(i) + 'px';
        sections.push(section);
        isRendered.push(false);
        all.appendChild(section);
      }
      rendered.appendChild(all);
    }

    // The program's answers to the page: "part-<n>" (a part's text) and "find?q=" (the parts holding a text), under
    // the page's own address (its base is the document's, so the address is made from the page's location). A
    // request with no `done` waits for its answer (a find walks the page right after asking).
    function ask(name, done) {
      var request = new XMLHttpRequest();
      var answered = function () {
        return request.status === 200 ? request.responseText : null;
      };
      try {
        request.open('GET', location.href.split('#')[0].split('?')[0] + '/' + name, !!done);
        if (done) {
          request.onloadend = function () { done(answered()); };
          request.send();
          return null;
        }
        request.send();
        return answered();
      } catch (e) {
        if (done) done(null);
        return null;
      }
    }
    // Parts asked of the program and not yet here; parts wanted when they arrive (near the view, or found).
    var requested = {};
    var wanted = {};
    function askPart(index) {
      if (requested[index]) return;
      requested[index] = true;
      ask('part-' + index, function (text) {
        delete requested[index];
        if (text === null || !wanted[index] || sources[index] !== null) return;
        sources[index] = text;
        render(index);
        release(index);
      });
    }
    // Parts a find or a link needs at once.
    function fetchNow(index) {
      if (sources[index] !== null) return;
      var text = ask('part-' + index);
      if (text !== null) sources[index] = text;
    }
    // The parts holding a text, the nearest to the view first.
    function partsHolding(text) {
      var answer = ask('find?q=' + encodeURIComponent(text));
      if (!answer) return [];
      var near = viewSlice();
      var found = answer.split(',').map(Number).filter(function (i) { return i >= 0 && i < sources.length; });
      found.sort(function (a, b) { return Math.abs(a - near) - Math.abs(b - near); });
      return found;
    }

    function render(index) {
      if (isRendered[index]) return;
      var source = sources[index];
      if (source === null) {
        wanted[index] = true;
        askPart(index);
        return;
      }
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
        if (partSizes) {
          // The program keeps the text; the page keeps only the parts near the view.
          sources[index] = null;
          delete wanted[index];
        }
      }
    }

    // The first screen at once: slices until their estimated height fills it.
    function renderFirstScreen() {
      var screen = Math.max(window.innerHeight || 0, 600) * 1.5;
      for (var shown = 0, filled = 0; shown < sections.length && (shown === 0 || filled < screen); shown++) {
        filled += sliceHeight(shown);
        render(shown);
      }
      if (sections.length) dropFirstScreen();
    }

    // From the first part alone, the slices it holds whole: all but its last, which may go on in the rest. A cut
    // depends only on the text before it, so these are the whole document's first slices too.
    var early = 0;
    if (partSizes) {
      sources = [];
      for (var p = 0, from = 0; p < partSizes.length; p++) {
        sources.push(p < leadParts ? lead.slice(from, from + partSizes[p].length) : null);
        from += partSizes[p].length;
      }
      lead = null;
      endsInFence = partsEndInFence;
      definitions = givenDefinitions;
      wholeDocument = false;
      addSections(0);
      renderFirstScreen();
      early = leadParts;
    } else if (more) {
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
    if (partSizes) {
      performance.mark('markdown-whole');
      if (nearby) sections.forEach(function (s) { nearby.observe(s); });
    } else if (early) {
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
      if (partSizes) {
        // The program says which parts hold the query; the nearest of them are fetched and rendered before the find
        // walks the page.
        partsHolding(query).slice(0, FOUND_PARTS).forEach(function (i) {
          fetchNow(i);
          render(i);
          pinned[i] = true;
        });
        return;
      }
      for (var i = 0; i < sources.length; i++) {
        if (sources[i].toLowerCase().indexOf(q) !== -1) {
          render(i);
          pinned[i] = true;
        }
      }
    });

    // At most this many parts a find renders, the nearest to the view first: a find over a long document marks its
    // matches in those.
    var FOUND_PARTS = 20;
    function viewSlice() {
      var middle = window.innerHeight / 2;
      for (var i = 0; i < sections.length; i++) {
        var box = sections[i].getBoundingClientRect();
        if (box.bottom >= middle) return i;
      }
      return 0;
    }

    // End and Ctrl+End reach the end with one press. The parts there are held as room estimated from their size
    // (scaled down in a very long document) and their blocks as small boxes until they come near the view, so the
    // plain scroll lands short once they are drawn taller: the last parts are rendered first, and the view keeps to
    // the end while what is drawn there grows, until the user scrolls elsewhere.
    var keepToEnd = false;
    function scrollToEnd() {
      window.scrollTo(window.scrollX, document.documentElement.scrollHeight);
    }
    function toTheEnd() {
      var room = Math.max(window.innerHeight || 0, 600) * 2;
      for (var i = sections.length - 1, filled = 0; i >= 0 && filled < room; i--) {
        fetchNow(i);
        render(i);
        filled += sections[i].getBoundingClientRect().height;
      }
      keepToEnd = true;
      watchTheEnd();
      scrollToEnd();
      release(sections.length - 1);
    }
    // Made at the first press only: an observer of the whole page reports its blocks as they are laid out for the
    // first time, which the engine complains of as a loop. The scroll waits for the next frame for the same reason.
    var endWatch = null;
    function watchTheEnd() {
      if (endWatch || typeof ResizeObserver !== 'function') return;
      endWatch = new ResizeObserver(function () {
        if (keepToEnd) requestAnimationFrame(function () { if (keepToEnd) scrollToEnd(); });
      });
      endWatch.observe(rendered);
    }
    document.addEventListener('keydown', function (event) {
      if (event.key !== 'End' || event.altKey || event.shiftKey || event.metaKey || event.defaultPrevented) {
        keepToEnd = false;
        return;
      }
      if (!sections.length) return;
      event.preventDefault();
      toTheEnd();
    }, true);
    ['wheel', 'mousedown', 'touchstart'].forEach(function (name) {
      window.addEventListener(name, function () { keepToEnd = false; }, { capture: true, passive: true });
    });

    function escapedForSearch(text) {
      return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    }

    // A link to a local path (relative, absolute, or file:) in a local document's page: the engine would resolve it
    // against the page's own address, and one that climbs out of the document's folder would lose its way, so the
    // click goes to the page's "link" address with the href as written, which the program follows from the
    // document's folder. The link's address is changed for this click only: a default action reads it after the
    // listeners, so it stays the user's own click.
    var pageAddress = location.href.split('#')[0].split('?')[0];
    function sendLocalLink(link, event) {
      if (event.defaultPrevented || event.button !== 0 || !event.isTrusted) return;
      if (!link.hasAttribute('data-tobrel-href')) {
        var written = link.getAttribute('href') || '';
        var local = /^file:/i.test(written) || !/^([a-z][a-z0-9+.\-]*:|\/\/)/i.test(written);
        if (!local || document.baseURI.indexOf('tobrel-page:') !== 0) return;
        link.setAttribute('data-tobrel-href', written);
      }
      var original = link.getAttribute('data-tobrel-href');
      link.setAttribute('href', pageAddress + '/link?to=' + encodeURIComponent(original));
      setTimeout(function () { link.setAttribute('href', original); }, 0);
    }

    // In-page links: the page's base is the document's own address, so "#name" is followed here rather than by
    // navigation. The target may sit in a slice that is not rendered yet.
    document.addEventListener('click', function (event) {
      var link = event.target && event.target.closest ? event.target.closest('a[href]') : null;
      if (!link) return;
      var href = link.getAttribute('href') || '';
      if (href.charAt(0) !== '#') {
        sendLocalLink(link, event);
        return;
      }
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
        // In a long document, only the parts that name it.
        var holding = partSizes ? partsHolding(name) : null;
        for (var n = 0; n < (holding ? holding.length : sources.length) && !target; n++) {
          var i = holding ? holding[n] : n;
          if (holding) fetchNow(i);
          if (!isRendered[i] && sources[i] !== null && defines.test(sources[i])) {
            render(i);
            pinned[i] = true;
            target = find();
          } else if (holding && !isRendered[i]) {
            sources[i] = null;
          }
        }
      }
      if (target) target.scrollIntoView({ block: 'start' });
    });
  }
})();
