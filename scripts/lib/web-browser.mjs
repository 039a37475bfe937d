// Runs Chromium for a page test and, when asked, saves a PNG of what the page
// shows, over the DevTools protocol on a pipe (file descriptors 3 and 4, each
// message ended by a NUL byte): no WebSocket, which Node 18 lacks.
//     node web-browser.mjs <log file> <chromium> [<option>...] <URL>
// Chromium's output is appended to the log file. Each line
// "screenshot <file.png>" on standard input saves the page's canvas (or the
// whole page, where it has none) to that file and answers one line on
// standard output: "saved" or "failed: <reason>". The browser is stopped when
// standard input ends; this program ends when the browser does.
import { spawn } from "node:child_process";
import { openSync, writeFileSync } from "node:fs";
import { createInterface } from "node:readline";

const [logFile, browserPath, ...options] = process.argv.slice(2);
if (!logFile || !browserPath) {
  console.error("usage: node web-browser.mjs <log file> <chromium> [<option>...] <URL>");
  process.exit(2);
}
const log = openSync(logFile, "a");
const browser = spawn(browserPath, ["--remote-debugging-pipe", ...options], {
  stdio: ["ignore", log, log, "pipe", "pipe"],
});
const toBrowser = browser.stdio[3];
const fromBrowser = browser.stdio[4];

const pending = new Map();
let lastId = 0;
let received = Buffer.alloc(0);
fromBrowser.on("data", (chunk) => {
  received = Buffer.concat([received, chunk]);
  for (let end = received.indexOf(0); end >= 0; end = received.indexOf(0)) {
    const message = JSON.parse(received.subarray(0, end).toString("utf8"));
    received = received.subarray(end + 1);
    const waiting = pending.get(message.id);
    if (!waiting) continue;
    pending.delete(message.id);
    if (message.error) waiting.reject(new Error(`${waiting.method}: ${message.error.message}`));
    else waiting.resolve(message.result);
  }
});
// A write to a browser that has gone fails here; the answer says so instead.
toBrowser.on("error", () => {});

function send(method, params = {}, sessionId = undefined) {
  const id = ++lastId;
  toBrowser.write(`${JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) })}\0`);
  return new Promise((resolve, reject) => pending.set(id, { method, resolve, reject }));
}

async function screenshot(file) {
  const { targetInfos } = await send("Target.getTargets");
  const page = targetInfos.find((target) => target.type === "page");
  if (!page) throw new Error("no page is open in the browser");
  const { sessionId } = await send("Target.attachToTarget", { targetId: page.targetId, flatten: true });
  const found = await send(
    "Runtime.evaluate",
    {
      expression: "JSON.stringify(document.querySelector('canvas')?.getBoundingClientRect() ?? null)",
      returnByValue: true,
    },
    sessionId,
  );
  const rect = JSON.parse(found.result.value);
  const params = { format: "png" };
  if (rect && rect.width > 0 && rect.height > 0) {
    params.clip = { x: rect.x, y: rect.y, width: rect.width, height: rect.height, scale: 1 };
  }
  const shot = await send("Page.captureScreenshot", params, sessionId);
  writeFileSync(file, Buffer.from(shot.data, "base64"));
  await send("Target.detachFromTarget", { sessionId });
}

browser.on("exit", (code, signal) => {
  for (const waiting of pending.values()) waiting.reject(new Error("the browser has ended"));
  process.exit(code ?? (signal ? 1 : 0));
});
browser.on("error", (error) => {
  console.error(`cannot start ${browserPath}: ${error.message}`);
  process.exit(1);
});

const commands = createInterface({ input: process.stdin });
commands.on("line", async (line) => {
  const match = /^screenshot (.+)$/.exec(line);
  if (!match) {
    console.log(`failed: unknown command ${JSON.stringify(line)}`);
    return;
  }
  try {
    await screenshot(match[1]);
    console.log("saved");
  } catch (error) {
    console.log(`failed: ${error.message}`);
  }
});
commands.on("close", () => browser.kill());
