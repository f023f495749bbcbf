// The least a page can do that shows what the clock's page shows ten times a
// second: the dial's twelve marks and two hands painted afresh on a canvas of
// the window's size, and one text line more, kept in view as the page's log
// keeps its newest line. The geometry is the window's (centre 300, 320,
// radius 250), the hands turning at a steady pace.
const canvas = document.getElementById("Dial");
const log = document.getElementById("Log");
const context = canvas.getContext("2d");
let step = 0;

function line(width, x0, y0, x1, y1) {
  context.lineWidth = width;
  context.beginPath();
  context.moveTo(x0, y0);
  context.lineTo(x1, y1);
  context.stroke();
}

function end(angle, radius) {
  return [300 + Math.sin(angle) * radius, 320 - Math.cos(angle) * radius];
}

function paint() {
  const width = Math.round(innerWidth * devicePixelRatio);
  const height = Math.round(innerHeight * devicePixelRatio);
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  const scale = Math.min(width / 778, height / 598);
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.clearRect(0, 0, width, height);
  context.setTransform(scale, 0, 0, scale, 0, 0);
  context.lineCap = "round";
  for (let k = 0; k < 12; ++k)
    line(4, ...end(k * Math.PI / 6, 262.5), ...end(k * Math.PI / 6, 275));
  line(5, 300, 320, ...end(step * 2 * Math.PI / 1200, 125));
  line(3, 300, 320, ...end(step * 2 * Math.PI / 100, 250));
}

function tick() {
  paint();
  const text = document.createElement("div");
  text.textContent = `${step}\t${step * 3}`;
  log.append(text);
  log.scrollTop = log.scrollHeight;
  ++step;
}

tick();
setInterval(tick, 100);
