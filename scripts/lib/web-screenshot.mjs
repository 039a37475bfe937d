// Saves a PNG of what the page open in Chromium shows of its canvas (or of
// the whole page, where it has none), through the DevTools protocol:
//     node --experimental-websocket web-screenshot.mjs <browser's DevTools URL> <file.png>
// The browser is started with --remote-debugging-port; its URL is the one it
// prints as "DevTools listening on ws://...".
import { writeFileSync } from "node:fs";

const [browserUrl, file] = process.argv.slice(2);
const base = browserUrl.replace(/^ws:\/\/([^/]+)\/.*$/, "http://$1");
const page = (await (await fetch(`${base}/json/list`)).json()).find((target) => target.type === "page");
if (!page) throw new Error(`no page open in the browser at ${base}`);

const socket = new WebSocket(page.webSocketDebuggerUrl);
await new Promise((resolve, reject) => {
  socket.onopen = resolve;
  socket.onerror = () => reject(new Error(`cannot reach ${page.webSocketDebuggerUrl}`));
});
const pending = new Map();
socket.onmessage = (event) => {
  const message = JSON.parse(event.data);
  const waiting = pending.get(message.id);
  if (!waiting) return;
  pending.delete(message.id);
  if (message.error) waiting.reject(new Error(message.error.message));
  else waiting.resolve(message.result);
};
let lastId = 0;
function send(method, params = {}) {
  const id = ++lastId;
  socket.send(JSON.stringify({ id, method, params }));
  return new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
}

const found = await send("Runtime.evaluate", {
  expression: "JSON.stringify(document.querySelector('canvas')?.getBoundingClientRect() ?? null)",
  returnByValue: true,
});
const rect = JSON.parse(found.result.value);
const params = { format: "png" };
if (rect && rect.width > 0 && rect.height > 0) {
  params.clip = { x: rect.x, y: rect.y, width: rect.width, height: rect.height, scale: 1 };
}
const shot = await send("Page.captureScreenshot", params);
writeFileSync(file, Buffer.from(shot.data, "base64"));
socket.close();
