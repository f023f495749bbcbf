// Keeps the whole site, so that a second visit fetches nothing and the clock
// runs with the network gone. The build writes the site's files and a hash
// of their contents in here: a new build is a new worker with a new cache,
// which replaces the old one.
const CACHE = "orvane-@ORVANE_SITE_HASH@";
const FILES = [@ORVANE_SITE_FILES@];

self.addEventListener("install", event => {
  event.waitUntil(caches.open(CACHE).then(cache => cache.addAll(FILES)).then(() => self.skipWaiting()));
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
  event.respondWith(caches.open(CACHE)
    .then(cache => cache.match(request, {ignoreSearch: true}))
    .then(kept => kept || fetch(request)));
});
