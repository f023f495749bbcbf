// Keeps the site, so that a second visit fetches nothing and the clock runs
// with the network gone: what the page needs from the start, and the rest
// (the large icons, the notices) once asked for. The build writes the
// page's files and a hash of the whole site's contents in here: a new build
// is a new worker with a new cache, which replaces the old one.
const CACHE = "orvane-@ORVANE_SITE_HASH@";
const FILES = [@ORVANE_SITE_FILES@];

self.addEventListener("install", event => {
  // Each file asked for again, so that a copy the browser kept from an
  // older build is not kept under this one's name; one the page has just
  // fetched comes back as "not modified".
  const requests = FILES.map(file => new Request(file, {cache: "no-cache"}));
  event.waitUntil(caches.open(CACHE).then(cache => cache.addAll(requests)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", event => {
  event.waitUntil(caches.keys()
    .then(keys => Promise.all(keys.filter(key => key.startsWith("orvane-") && key !== CACHE)
                                  .map(key => caches.delete(key))))
    .then(() => self.clients.claim()));
});

self.addEventListener("fetch", event => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin)
    return;
  event.respondWith(caches.open(CACHE).then(cache => cache.match(request, {ignoreSearch: true}).then(kept =>
    kept || fetch(request).then(response => {
      if (response.ok && response.type === "basic")
        cache.put(request, response.clone());
      return response;
    }))));
});
