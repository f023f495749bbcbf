// The clock in the page: the core in orvane.wasm steps it, this module shows
// it. Every 100 ms one step; the face is painted from the core's lines after
// each, the log gets the step's line, the buttons pass their presses on.

const TICK_MS = 100;
// The log's lines go in blocks of this many, so that blocks out of view cost
// the browser nothing (see orvane.css).
const LINES_PER_BLOCK = 100;
const MAX_CANVAS_PIXELS = 4096 * 4096;

const form = document.getElementById("FormOrvane");
const dial = document.getElementById("Dial");
const memo = document.getElementById("Memo1");
const reading = document.getElementById("Reading");
const message = document.getElementById("Message");
const buttons = [1, 2, 3, 4, 5].map(n => document.getElementById("Button" + n));

let core = null;
let bytes = null;
let started = false;
const utf8 = new TextDecoder();

let steps = 0;
// [ticks before the press, button] for every press, for a replay through the
// native core; the ticks since the last press close it.
const presses = [];
let ticksSincePress = 0;
let face = new Int32Array(0);
let timer = 0;

// The log follows its newest line while the user has it at the bottom and is
// not selecting in it or holding it, as the window's log column does.
let following = true;
let held = false;

let context = null;
let fittedRatio = 0;
// clBlack, or the text colour a forced-colours mode gives the canvas.
let ink = "#000";
// The part of the window's pixels the canvas shows, from the layout (--view).
let view = [20, 40, 560, 560];

let readyResolve;
const ready = new Promise(resolve => { readyResolve = resolve; });

function text(pointer, length) {
  return utf8.decode(bytes.subarray(pointer, pointer + length));
}

function paint() {
  if (!context || !core)
    return;
  const scale = dial.width / view[2];
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.clearRect(0, 0, dial.width, dial.height);
  // Pixel (x, y) of the window is the square from (x, y) to (x + 1, y + 1).
  context.setTransform(scale, 0, 0, scale, (0.5 - view[0]) * scale, (0.5 - view[1]) * scale);
  context.strokeStyle = ink;
  context.lineCap = "round";
  face = new Int32Array(bytes.buffer, core.orvane_face(), core.orvane_face_lines() * 5).slice();
  for (let i = 0; i < face.length; i += 5) {
    context.lineWidth = face[i];
    context.beginPath();
    context.moveTo(face[i + 1], face[i + 2]);
    context.lineTo(face[i + 3], face[i + 4]);
    context.stroke();
  }
  // The page comes with the start's reading; the core reads the tables.
  if (!started)
    return;
  const now = text(core.orvane_reading(), core.orvane_reading_length());
  if (reading.textContent !== now)
    reading.textContent = now;
}

function clearLog() {
  memo.replaceChildren();
  following = true;
}

function appendLine(line) {
  let block = memo.lastElementChild;
  if (!block || block.childElementCount >= LINES_PER_BLOCK) {
    block = document.createElement("div");
    memo.append(block);
  }
  const row = document.createElement("div");
  row.textContent = line;
  block.append(row);
}

function selectingInLog() {
  const selection = document.getSelection();
  return selection && !selection.isCollapsed && selection.rangeCount > 0 &&
         memo.contains(selection.getRangeAt(0).commonAncestorContainer);
}

function tick() {
  if (core.orvane_tick())
    clearLog();
  else
    appendLine(text(core.orvane_line(), core.orvane_line_length()));
  ++steps;
  ++ticksSincePress;
}

// n steps, as n timer events would run them, then one paint.
function run(n) {
  const follow = following && !held && !selectingInLog();
  for (let i = 0; i < n; ++i)
    tick();
  // Where a new ratio came without a word from the browser (some emulations
  // of a screen do that), the step finds it.
  if (pixelRatio() !== fittedRatio)
    fitCanvas();
  else
    paint();
  if (follow)
    memo.scrollTop = memo.scrollHeight;
  else
    following = false;
}

function press(button) {
  presses.push([ticksSincePress, button]);
  ticksSincePress = 0;
  if (core.orvane_press(button) === 1)
    clearLog();
}

function startTimer() {
  if (!timer)
    timer = setInterval(() => run(1), TICK_MS);
}

function stopTimer() {
  clearInterval(timer);
  timer = 0;
}

// Device pixels per CSS pixel, a browser's zoom included, times the scale a
// pinch has zoomed the page to.
function pixelRatio() {
  return (window.devicePixelRatio || 1) * (window.visualViewport ? window.visualViewport.scale : 1);
}

// The canvas's store in device pixels, its CSS size times pixelRatio(), so
// that the face is sharp at any zoom and ratio; a change of either, of the
// window's size or of the layout repaints it at once.
function fitCanvas() {
  const parts = getComputedStyle(dial).getPropertyValue("--view").trim().split(/\s+/).map(Number);
  if (parts.length === 4 && parts.every(Number.isFinite))
    view = parts;
  ink = getComputedStyle(dial).color || "#000";
  const box = dial.getBoundingClientRect();
  fittedRatio = pixelRatio();
  // Deep in a pinch, no more than a large screen's pixels.
  const ratio = Math.min(fittedRatio, Math.sqrt(MAX_CANVAS_PIXELS / Math.max(1, box.width * box.height)));
  const width = Math.max(1, Math.round(box.width * ratio));
  const height = Math.max(1, Math.round(box.height * ratio));
  if (dial.width !== width || dial.height !== height) {
    dial.width = width;
    dial.height = height;
  }
  paint();
}

function watchSize() {
  new ResizeObserver(fitCanvas).observe(dial);
  // A new device pixel ratio alone (another screen, a zoom that leaves the
  // layout's size) need not resize anything.
  const watchRatio = () => {
    const query = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener("change", () => {
      fitCanvas();
      watchRatio();
    }, {once: true});
  };
  watchRatio();
  matchMedia("(forced-colors: active)").addEventListener("change", fitCanvas);
  if (window.visualViewport)
    window.visualViewport.addEventListener("resize", () => {
      if (pixelRatio() !== fittedRatio)
        fitCanvas();
    });
}

function showMessage(id) {
  stopTimer();
  form.hidden = true;
  document.getElementById(id).hidden = false;
  message.hidden = false;
}

// What the module needs from outside: the few system calls its C library
// makes, answered as by a system with no environment.
function imports() {
  return {
    wasi_snapshot_preview1: {
      environ_sizes_get(count, size) {
        const words = new DataView(bytes.buffer);
        words.setUint32(count, 0, true);
        words.setUint32(size, 0, true);
        return 0;
      },
      environ_get() { return 0; },
      proc_exit(code) { throw new WebAssembly.RuntimeError("orvane.wasm ended with " + code); },
    },
  };
}

async function instantiate() {
  const object = imports();
  const response = fetch("orvane.wasm");
  try {
    return await WebAssembly.instantiateStreaming(response, object);
  } catch {
    // A server that calls it something other than application/wasm.
    const body = await (await fetch("orvane.wasm")).arrayBuffer();
    return WebAssembly.instantiate(body, object);
  }
}

async function start() {
  if (typeof WebAssembly !== "object" || typeof WebAssembly.instantiate !== "function") {
    showMessage("NoWebAssembly");
    // Taken, though of no use here, so that the browser does not warn that
    // the page's preload went unused.
    fetch("orvane.wasm").then(response => response.body && response.body.cancel()).catch(() => {});
    return;
  }
  try {
    const {instance} = await instantiate();
    core = instance.exports;
    bytes = new Uint8Array(core.memory.buffer);
    core._initialize();
    // The dial first, which needs no tables; then the tables, before the
    // first step.
    context = dial.getContext("2d");
    fitCanvas();
    core.orvane_start();
    started = true;
  } catch {
    showMessage("NotLoaded");
    return;
  }
  buttons.forEach((button, i) => {
    button.addEventListener("click", () => press(i + 1));
    // One press a keystroke, however long the key is held, as on the
    // desktop: a held Enter would click again at each repeat.
    button.addEventListener("keydown", event => {
      if (event.repeat && (event.key === "Enter" || event.key === " "))
        event.preventDefault();
    });
  });
  memo.addEventListener("scroll", () => {
    following = memo.scrollTop + memo.clientHeight >= memo.scrollHeight - 2;
  }, {passive: true});
  memo.addEventListener("pointerdown", () => { held = true; });
  addEventListener("pointerup", () => { held = false; });
  addEventListener("pointercancel", () => { held = false; });
  watchSize();
  startTimer();
  readyResolve();
  if ("serviceWorker" in navigator && window.isSecureContext)
    navigator.serviceWorker.register("sw.js").catch(() => {});
}

// For tests and the curious, always there and cheap.
window.orvane = {
  ready,
  state: () => core ? {
    yearsBack: core.orvane_years_back(),
    shownYearsBack: core.orvane_shown_years_back(),
    handsShown: core.orvane_hands_shown() === 1,
    steps,
  } : {yearsBack: 0, shownYearsBack: 0, handsShown: false, steps: 0},
  journal: () => presses.concat([[ticksSincePress, 0]]),
  face: () => {
    const lines = [];
    for (let i = 0; i < face.length; i += 5)
      lines.push(Array.from(face.subarray(i, i + 5)));
    return lines;
  },
  pause: stopTimer,
  resume: () => { if (core) startTimer(); },
  step: n => { if (core && n > 0) run(Math.floor(n)); },
};

start();
