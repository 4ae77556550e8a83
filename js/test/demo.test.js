// The demo page, served by a static file server and opened in headless Chromium, converts
// the sample: the html view shows its heading and the Markdown view its text.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";

import { jsDir, topDir, which } from "./helpers.js";

const chromium = which("chromium") ?? which("chromium-browser") ?? which("google-chrome");
const built = fs.existsSync(path.join(jsDir, "dist", "mivra.js"));

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".rtf": "application/rtf" };

// Files of the source tree, and nothing else; every request is remembered.
function serve(requests) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, "http://localhost");
    requests.push(url.pathname);
    let file = path.join(topDir, path.normalize(decodeURIComponent(url.pathname)));
    if (file.endsWith(path.sep)) file = path.join(file, "index.html");
    if (!file.startsWith(topDir + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": TYPES[path.extname(file)] ?? "application/octet-stream" });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// Chromium driven through its DevTools protocol on a pipe (file descriptors 3 and 4).
function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "mivra-chromium-"));
  const child = spawn(chromium, [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    `--user-data-dir=${profile}`, "--window-size=1000,1400", "--remote-debugging-pipe", "about:blank",
  ], { stdio: ["ignore", "ignore", "ignore", "pipe", "pipe"] });
  let next = 1;
  const waiting = new Map();
  let buffer = "";
  child.stdio[4].on("data", (chunk) => {
    buffer += chunk.toString();
    let end;
    while ((end = buffer.indexOf("\0")) >= 0) {
      const message = JSON.parse(buffer.slice(0, end));
      buffer = buffer.slice(end + 1);
      const pending = waiting.get(message.id);
      if (pending === undefined) continue;
      waiting.delete(message.id);
      if (message.error) pending.reject(new Error(message.error.message));
      else pending.resolve(message.result);
    }
  });
  const send = (method, params = {}, sessionId = undefined) => new Promise((resolve, reject) => {
    const id = next++;
    waiting.set(id, { resolve, reject });
    child.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + "\0");
  });
  const close = async () => {
    await send("Browser.close").catch(() => {});
    await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once("exit", resolve)));
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { send, close };
}

// The value of expression in the page once it is not null (or null after the time given).
async function waitFor(send, session, expression, seconds = 60) {
  const until = Date.now() + seconds * 1000;
  while (Date.now() < until) {
    const { result } = await send("Runtime.evaluate", { expression, returnByValue: true }, session);
    if (result.value !== null && result.value !== undefined) return result.value;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  return null;
}

const heading = `(() => {
  const frame = document.getElementById("rendered");
  const h1 = frame && !frame.hidden && frame.contentDocument && frame.contentDocument.querySelector("h1");
  if (!h1) return null;
  const box = h1.getBoundingClientRect();
  return box.width > 0 && box.height > 0 ? h1.textContent : null;
})()`;

test("the demo page converts the sample and shows its heading", {
  skip: (!chromium && "no Chromium (Debian: chromium) to open the page in") ||
    (!built && "the package is not built (npm run build)"),
}, async () => {
  const requests = [];
  const server = await serve(requests);
  const browser = launch();
  try {
    const { targetId } = await browser.send("Target.createTarget", {
      url: `http://127.0.0.1:${server.address().port}/js/demo/?document=/examples/sample.rtf`,
    });
    const { sessionId } = await browser.send("Target.attachToTarget", { targetId, flatten: true });
    assert.equal(await waitFor(browser.send, sessionId, heading), "Quarterly Report");
    const status = await waitFor(browser.send, sessionId, `document.getElementById("status").textContent`);
    assert.match(status, /^sample\.rtf: 3,957 bytes, converted to 6 formats/);
    await browser.send("Runtime.evaluate", { expression: `document.getElementById("tab-md").click()` }, sessionId);
    const markdown = await waitFor(browser.send, sessionId,
      `(() => { const pre = document.getElementById("text"); return pre.hidden ? null : pre.textContent; })()`);
    assert.match(markdown, /^# \*\*Quarterly Report\*\*\n/);
    assert.match(markdown, /!\[\]\(data:image\/png;base64,/);
  } finally {
    await browser.close();
    server.close();
  }
  // The page asked its own server for itself, the module and the sample alone.
  assert.deepEqual([...new Set(requests)].filter((p) => p !== "/favicon.ico").sort(),
    ["/examples/sample.rtf", "/js/demo/", "/js/demo/demo.css", "/js/demo/demo.js", "/js/dist/mivra.js"]);
});
