// Measures the web build in headless chromium (run through bench/web-page):
//   - ready: from asking for the demo's page to the title screen waiting for the player;
//   - the frame rate of a 2-second cross-fade: the browser's frames that showed a new picture;
//   - the renderer's processor time per second while the page waits for a click, against the
//     same during the fade;
//   - the size of the engine's WebAssembly and JavaScript.
//   node web_page.js DEMO_PAGE_DIR FADE_PAGE_DIR
"use strict";
const fs = require("fs");
const path = require("path");
const { serve, openBrowser, openGame } = require("../tests/platform/web/page_support.js");

const [demoDir, fadeDir] = process.argv.slice(2);

// The renderer's busy time, in seconds, from the DevTools protocol.
async function busySeconds(session) {
  const { metrics } = await session.send("Performance.getMetrics");
  return metrics.find(m => m.name === "TaskDuration").value;
}

async function readyTime(context, base) {
  const page = await context.newPage();
  await page.goto(base + "/demo/");
  // The title is complete once the picture has stopped changing: its buttons wait for the player.
  await page.waitForFunction(() => document.body.dataset.state === "playing" && Module.presented > 0,
                             null, { timeout: 30000, polling: 10 });
  await page.waitForFunction(() => performance.now() - Module.lastPresent > 500, null, { timeout: 30000, polling: 10 });
  // Both in milliseconds since the page was asked for.
  const times = await page.evaluate(() => ({ first: Module.firstPresent, title: Module.lastPresent }));
  await page.close();
  return times;
}

async function fadeAndIdle(context, base) {
  const game = await openGame(context, base + "/fade/");
  const session = await context.newCDPSession(game.page);
  await session.send("Performance.enable");
  await game.page.waitForTimeout(1000);
  // Idle: the script waits for a click.
  const idleStart = await busySeconds(session);
  await game.page.waitForTimeout(5000);
  const idle = (await busySeconds(session) - idleStart) / 5;
  // The fade: the browser's frames, from the click to the next click wait, that show a new picture.
  await game.page.evaluate(() => {
    Module.newFrames = [];
    let seen = Module.presented;
    const look = now => {
      if (Module.presented !== seen) {
        seen = Module.presented;
        Module.newFrames.push(now);
      }
      requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  });
  const fadeStart = await busySeconds(session);
  const wallStart = Date.now();
  await game.click(300, 20);
  await game.page.waitForTimeout(3000);
  const busy = (await busySeconds(session) - fadeStart) / ((Date.now() - wallStart) / 1000);
  const times = await game.page.evaluate(() => Module.newFrames);
  const span = (times[times.length - 1] - times[0]) / 1000;
  return { idle, busy, frames: times.length, span, fps: (times.length - 1) / span };
}

(async () => {
  const server = await serve({ demo: demoDir, fade: fadeDir });
  const base = `http://127.0.0.1:${server.address().port}`;
  const { context, close } = await openBrowser();
  try {
    const ready = await readyTime(context, base);
    const fade = await fadeAndIdle(context, base);
    const program = fs.readdirSync(demoDir).find(f => f.endsWith(".wasm")).replace(/\.wasm$/, "");
    const size = [".wasm", ".js"].map(ext => fs.statSync(path.join(demoDir, program + ext)).size);
    const data = fs.statSync(path.join(demoDir, "game.data")).size;
    console.log(`ready: first picture ${Math.round(ready.first)} ms, the title complete and waiting for the player ${Math.round(ready.title)} ms after the page was asked for (target: under 3000 ms)`);
    console.log(`cross-fade: ${fade.frames} browser frames with a new picture in ${fade.span.toFixed(2)} s = ${fade.fps.toFixed(1)} frames a second (target: at least 50)`);
    console.log(`renderer busy: ${(100 * fade.idle).toFixed(2)} % of a core while waiting for a click, ${(100 * fade.busy).toFixed(1)} % during the fade`);
    console.log(`engine: ${program}.wasm ${size[0]} + ${program}.js ${size[1]} = ${((size[0] + size[1]) / 1048576).toFixed(2)} MB (target: under 4 MB); the demo's data ${(data / 1048576).toFixed(2)} MB`);
  } finally {
    await close();
    server.close();
  }
})();
