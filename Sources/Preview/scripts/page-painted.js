// Tells the program when the page's first contentful paint is out, so the window can show the page then and not
// only at the load event, which waits for the page's scripts and the rest of its text. The page asks its own
// "painted" address once (its base is the document's, so the address is made from the page's location). Loaded
// async, early in the head: the observer is buffered, so it hears of a paint that came before it ran.
(function () {
  'use strict';
  var told = false;
  function tell() {
    if (told) return;
    told = true;
    try {
      var request = new XMLHttpRequest();
      request.open('GET', location.href.split('#')[0].split('?')[0] + '/painted', true);
      request.send();
    } catch (e) {}
    // The page's own scripts wait for this before their heavy work (markdown-render.js).
    document.documentElement.setAttribute('data-tobrel-painted', '');
    document.dispatchEvent(new CustomEvent('tobrel-painted'));
  }
  try {
    new PerformanceObserver(function (list) {
      if (list.getEntriesByName('first-contentful-paint').length) tell();
    }).observe({ type: 'paint', buffered: true });
  } catch (e) {}
  // A page with nothing to paint still says so once it has loaded.
  window.addEventListener('load', function () { requestAnimationFrame(function () { setTimeout(tell, 0); }); });
})();
