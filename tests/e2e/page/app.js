// Reports what this document sees to the loopback server, so the driver can check it.
(function () {
  "use strict";
  const id = Math.random().toString(36).slice(2) + Date.now().toString(36);
  const port = location.port;
  document.getElementById("outside").href = "https://127.0.0.3:" + port + "/outside?from=loopback&n=1";
  document.getElementById("staging").href = "https://127.0.0.2:" + port + "/staging?from=production";
  document.getElementById("blank-outside").href = "https://127.0.0.3:" + port + "/outside?from=blank";
  document.getElementById("download-long").href = "/files/" + "l".repeat(250) + ".pdf";
  document.getElementById("popup").addEventListener("click", function (event) {
    event.preventDefault();
    window.open("https://127.0.0.3:" + port + "/outside?from=popup", "_blank");
  });
  document.getElementById("heading").textContent = "Loopback web application on " + location.host;

  function post(path, data) {
    return fetch(path, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(Object.assign({ id: id }, data)),
    }).catch(function () {});
  }

  function rects() {
    const out = {};
    document.querySelectorAll("a.target").forEach(function (a) {
      const r = a.getBoundingClientRect();
      out[a.id] = { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
    });
    return out;
  }

  function report(kind) {
    const facts = {
      kind: kind,
      href: location.href,
      innerWidth: window.innerWidth,
      innerHeight: window.innerHeight,
      devicePixelRatio: window.devicePixelRatio,
      userAgent: navigator.userAgent,
      visibility: document.visibilityState,
      links: rects(),
    };
    document.getElementById("facts").textContent =
      "location     " + facts.href + "\n" +
      "inner size   " + facts.innerWidth + " x " + facts.innerHeight + "\n" +
      "user agent   " + facts.userAgent;
    post("/report", facts);
  }

  window.addEventListener("load", function () { report("load"); });
  // The program's own commands are not the web application's: the bridge refuses this call.
  window.addEventListener("load", function () {
    const internals = window.__VANDRELITH_INTERNALS__;
    if (!internals) {
      post("/command", { command: "desktop_notify", ok: false, error: "no bridge" });
      return;
    }
    internals.invoke("desktop_notify", { title: "From the web application", body: "must not show" }).then(
      function (value) { post("/command", { command: "desktop_notify", ok: true, value: value }); },
      function (error) { post("/command", { command: "desktop_notify", ok: false, error: String(error) }); });
  });
  // The deep-link event of a second launch, heard through the page API object.
  window.addEventListener("load", function () {
    const api = window.__VANDRELITH__;
    if (!api) return;
    api.event.listen("deep-link://new-url", function (e) {
      post("/event", { event: e.event, payload: e.payload });
    }).then(
      function () { post("/event-listening", { ok: true }); },
      function (error) { post("/event-listening", { ok: false, error: String(error) }); });
  });
  window.addEventListener("resize", function () { report("resize"); });
  window.addEventListener("beforeunload", function () {
    navigator.sendBeacon("/leaving", JSON.stringify({ id: id }));
  });
  window.addEventListener("pagehide", function () {
    navigator.sendBeacon("/gone", JSON.stringify({ id: id }));
  });
  setInterval(function () { post("/ping", { visibility: document.visibilityState }); }, 250);
})();
