// What the browser tests and the page benchmark share: a static server for page directories and
// Debian's chromium, headless, with a fresh profile, driven by playwright-core.
"use strict";
const { chromium } = require("playwright-core");
const { execFileSync } = require("child_process");
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");

const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm", ".data": "application/octet-stream" };

// Serves each directory of `roots` under /NAME/ on a free port; resolves to the server.
function serve(roots) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, "http://localhost");
    const [, site, ...rest] = url.pathname.split("/");
    const file = roots[site] && path.join(roots[site], rest.join("/") || "index.html");
    if (!file || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise(resolve => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// The chromium on PATH, never a downloaded one; without the sandbox only when running as root.
async function openBrowser() {
  const executablePath = execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "tovrane-chromium-"));
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--autoplay-policy=user-gesture-required"];
  if (process.getuid && process.getuid() === 0)
    args.push("--no-sandbox");
  const context = await chromium.launchPersistentContext(profile, {
    executablePath, args, headless: true, viewport: { width: 1000, height: 800 } });
  const close = async () => {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { context, close };
}

// Opens a game's page and waits until the engine runs; `click(x, y)` takes picture pixels.
async function openGame(context, url) {
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", error => errors.push(error.message));
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.state === "playing", null, { timeout: 30000 });
  const box = await page.locator("#canvas").boundingBox();
  const scale = box.width / 320;
  const at = (x, y) => [box.x + (x + 0.5) * scale, box.y + (y + 0.5) * scale];
  const click = async (x, y, button = "left") => {
    await page.mouse.move(...at(x, y));
    await page.waitForTimeout(100);
    await page.mouse.click(...at(x, y), { button });
  };
  return { page, errors, click, scale };
}

module.exports = { serve, openBrowser, openGame };
