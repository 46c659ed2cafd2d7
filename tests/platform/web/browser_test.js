// The web build in a real browser: Debian's chromium, headless, driven by playwright-core. Plays the
// demo to its end with clicks on the canvas, saves through the right-click menu and loads the save
// after a reload, compares the canvas after three steps of a small game with the desktop program's
// screenshots of the same steps, and checks that a page without its game data says why.
//   node browser_test.js DEMO_PAGE_DIR STEPS_PAGE_DIR DESKTOP_SHOTS_DIR
"use strict";
const fs = require("fs");
const path = require("path");
const { serve, openBrowser, openGame } = require("./page_support.js");

const [demoDir, stepsDir, shotsDir] = process.argv.slice(2);
if (!shotsDir) {
  console.error("usage: node browser_test.js DEMO_PAGE_DIR STEPS_PAGE_DIR DESKTOP_SHOTS_DIR");
  process.exit(2);
}

function canvasPixels(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById("canvas");
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    return Array.from(data);
  });
}

// Waits until the canvas has not changed for three looks in a row.
async function settledPixels(page) {
  let last = null, same = 0;
  for (let tries = 0; tries < 100 && same < 3; ++tries) {
    await page.waitForTimeout(200);
    const now = JSON.stringify(await canvasPixels(page));
    same = now === last ? same + 1 : 0;
    last = now;
  }
  return JSON.parse(last);
}

// How many pixels differ, among those `where(x, y)` accepts.
function differingPixels(a, b, where = () => true) {
  let count = 0;
  for (let i = 0; i < a.length; i += 4)
    if ((a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) && where((i / 4) % 320, Math.floor(i / 1280)))
      ++count;
  return count;
}

// The RGBA pixels of a 24-bit BMP, top row first.
function bmpPixels(file) {
  const bytes = fs.readFileSync(file);
  const offset = bytes.readUInt32LE(10), w = bytes.readInt32LE(18), h = bytes.readInt32LE(22);
  if (bytes.readUInt16LE(28) !== 24)
    throw new Error(file + " is not a 24-bit BMP");
  const pitch = (w * 3 + 3) & ~3;
  const out = [];
  for (let y = 0; y < h; ++y) {
    const row = offset + (h - 1 - y) * pitch;
    for (let x = 0; x < w; ++x)
      out.push(bytes[row + x * 3 + 2], bytes[row + x * 3 + 1], bytes[row + x * 3], 255);
  }
  return out;
}

// With TOVRANE_WEB_DUMP=DIR a failing comparison leaves its pictures there as PPM files.
function dump(name, rgba) {
  const dir = process.env.TOVRANE_WEB_DUMP;
  if (!dir)
    return;
  const rgb = Buffer.alloc(rgba.length / 4 * 3);
  for (let i = 0, o = 0; i < rgba.length; i += 4) {
    rgb[o++] = rgba[i];
    rgb[o++] = rgba[i + 1];
    rgb[o++] = rgba[i + 2];
  }
  fs.writeFileSync(path.join(dir, name + ".ppm"), Buffer.concat([Buffer.from("P6\n320 240\n255\n"), rgb]));
}

// In the demo's save or load menu: slot 1, then yes to the question.
async function takeSlotOne(game) {
  await game.click(60, 65);
  await game.page.waitForTimeout(800);
  await game.click(114, 135);
  await game.page.waitForTimeout(1500);
}

function check(condition, what) {
  if (!condition)
    throw new Error(what);
}

const tests = {
  async "the demo plays to its end with clicks on the canvas"(context, base) {
    const game = await openGame(context, base + "/demo/");
    await game.page.waitForTimeout(2500);
    await game.click(160, 120);  // the title's start button
    await game.page.waitForTimeout(1500);
    // The first line of the text window: it turns the pages and takes the first choice.
    let clicks = 0;
    while (clicks < 200 && await game.page.evaluate(() => document.body.dataset.state) === "playing") {
      await game.click(100, 161);
      await game.page.waitForTimeout(350);
      ++clicks;
    }
    const state = await game.page.evaluate(() => document.body.dataset.state);
    const message = await game.page.locator("#message").textContent();
    if (state !== "ended")
      dump("demo-stuck", await canvasPixels(game.page));
    check(state === "ended", `the demo did not end after ${clicks} clicks (state ${state}, message "${message}")`);
    check(/has ended/.test(message), `the page says "${message}" at the end`);
    // Whether the browser holds sound back until the first input is its own policy; after the
    // player's clicks it must play.
    const sound = await game.page.evaluate(() => SDL.audioContext ? SDL.audioContext.state : "none");
    check(sound === "running", `sound is ${sound} after the player's clicks`);
    // The last picture is the ending: black with the closing words.
    const pixels = await canvasPixels(game.page);
    const black = pixels.filter((v, i) => i % 4 === 0 && v === 0 && pixels[i + 1] === 0 && pixels[i + 2] === 0).length;
    check(black > 0.8 * pixels.length / 4 && black < pixels.length / 4, `the last picture is not the ending (${black} black pixels)`);
    check(game.errors.length === 0, "page errors: " + game.errors.join("; "));
  },

  async "a save made through the right-click menu loads after a reload"(context, base) {
    const game = await openGame(context, base + "/demo/");
    await game.page.waitForTimeout(2500);
    await game.click(160, 120);      // start
    await game.page.waitForTimeout(3000);
    await game.click(160, 60, "right");
    await game.page.waitForTimeout(800);
    await game.click(140, 73);       // the menu's save entry
    await game.page.waitForTimeout(800);
    await takeSlotOne(game);
    const saved = await canvasPixels(game.page);

    await game.page.reload();
    await game.page.waitForFunction(() => document.body.dataset.state === "playing", null, { timeout: 30000 });
    const files = await game.page.evaluate(() => FS.readdir(Module.savesDir));
    check(files.includes("save1.dat"), "the reloaded page has no save1.dat: " + files.join(" "));
    await game.page.waitForTimeout(2500);
    await game.click(160, 152);      // the title's continue button
    await game.page.waitForTimeout(1200);
    await takeSlotOne(game);
    await game.page.waitForTimeout(1000);
    const loaded = await canvasPixels(game.page);
    // The scene and the window come back exactly; the text of the page is drawn afresh, and its
    // antialiased edges come out a shade brighter than when it was typed (the desktop program
    // does the same), so there each pixel may differ by a shade but no glyph may be missing.
    const outside = differingPixels(saved, loaded, (x, y) => y < 152 || y > 170);
    let inked = 0, far = 0;
    for (let y = 152; y <= 170; ++y)
      for (let x = 0; x < 320; ++x) {
        const i = (y * 320 + x) * 4;
        inked += saved[i] > 128;
        far += [0, 1, 2].some(c => Math.abs(saved[i + c] - loaded[i + c]) > 32);
      }
    if (outside || far) {
      dump("saved", saved);
      dump("loaded", loaded);
    }
    check(outside === 0, `${outside} pixels outside the first text line differ after loading`);
    check(inked > 200, `the saved picture shows no text (${inked} bright pixels in the first line)`);
    check(far === 0, `${far} pixels of the first text line differ by more than a shade after loading`);
    const blank = saved.filter((v, i) => i % 4 === 0 && v === 0).length;
    check(blank < saved.length / 8, "the saved picture is mostly black: the game was not playing");
    check(game.errors.length === 0, "page errors: " + game.errors.join("; "));
  },

  async "the canvas and the saved screenshots are the desktop's, step by step"(context, base) {
    const game = await openGame(context, base + "/steps/");
    for (let step = 1; step <= 3; ++step) {
      const canvas = await settledPixels(game.page);
      const desktop = bmpPixels(path.join(shotsDir, `step${step}.bmp`));
      check(canvas.length === desktop.length, `step ${step}: the canvas holds ${canvas.length / 4} pixels`);
      const differing = differingPixels(canvas, desktop);
      if (differing) {
        dump(`step${step}-canvas`, canvas);
        dump(`step${step}-desktop`, desktop);
      }
      check(differing === 0, `step ${step}: ${differing} pixels differ from the desktop's screenshot`);
      // The screenshot the script saved is the desktop's, byte for byte.
      const file = await game.page.evaluate(n => Array.from(FS.readFile(`${Module.savesDir}/step${n}.bmp`)), step);
      check(Buffer.from(file).equals(fs.readFileSync(path.join(shotsDir, `step${step}.bmp`))),
            `step ${step}: the saved screenshot differs from the desktop's file`);
      await game.click(300, 20);
    }
    await game.page.waitForFunction(() => document.body.dataset.state === "ended", null, { timeout: 10000 });
    check(game.errors.length === 0, "page errors: " + game.errors.join("; "));
  },

  async "a tap is a left click and a two-finger tap a right click"(context, base) {
    const game = await openGame(context, base + "/demo/");
    const session = await context.newCDPSession(game.page);
    const box = await game.page.locator("#canvas").boundingBox();
    const point = (x, y, id) => ({ x: box.x + (x + 0.5) * game.scale, y: box.y + (y + 0.5) * game.scale, id });
    const tap = async (...points) => {
      await session.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: points });
      await game.page.waitForTimeout(80);
      await session.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
    };
    await game.page.waitForTimeout(2500);
    const title = await canvasPixels(game.page);
    await tap(point(160, 120, 1));   // the title's start button
    await game.page.waitForTimeout(3000);
    const story = await canvasPixels(game.page);
    check(differingPixels(title, story) > 10000, "a tap on the start button did not start the story");
    await tap(point(160, 60, 1), point(200, 60, 2));
    await game.page.waitForTimeout(1000);
    const menu = await canvasPixels(game.page);
    check(differingPixels(story, menu) > 10000, "a two-finger tap did not open the menu");
    // The mouse's right click closes the menu and opens the same one again.
    await game.click(160, 60, "right");
    await game.page.waitForTimeout(1000);
    await game.click(160, 60, "right");
    await game.page.waitForTimeout(1000);
    const again = await canvasPixels(game.page);
    check(differingPixels(menu, again) === 0, "the two-finger tap's menu is not the right click's");
    check(game.errors.length === 0, "page errors: " + game.errors.join("; "));
  },

  async "options in the page's address reach the program"(context, base) {
    // The demo's registry file for unattended play: the story clicks and chooses by itself.
    const game = await openGame(context, base + "/demo/?args=--registry%20autoplay.txt");
    await game.page.waitForFunction(() => document.body.dataset.state === "ended", null, { timeout: 90000 });
    const files = await game.page.evaluate(() => FS.readdir(Module.savesDir));
    check(files.includes("ending.bmp"), "the unattended demo did not reach its ending: " + files.join(" "));
    check(game.errors.length === 0, "page errors: " + game.errors.join("; "));
  },

  async "a page whose game data is missing says so"(context, base) {
    const page = await context.newPage();
    await page.goto(base + "/nodata/");
    await page.waitForFunction(() => document.body.dataset.state === "error", null, { timeout: 30000 });
    const message = await page.locator("#message").textContent();
    check(/game\.data/.test(message), `the page says "${message}"`);
  },
};

(async () => {
  // The demo's page without its data package.
  const nodata = fs.mkdtempSync(path.join(require("os").tmpdir(), "tovrane-nodata-"));
  fs.cpSync(demoDir, nodata, { recursive: true, filter: source => path.basename(source) !== "game.data" });
  const server = await serve({ demo: demoDir, steps: stepsDir, nodata });
  const base = `http://127.0.0.1:${server.address().port}`;
  let failed = 0;
  for (const [name, test] of Object.entries(tests)) {
    const { context, close } = await openBrowser();
    try {
      await test(context, base);
      console.log(`ok: ${name}`);
    } catch (error) {
      ++failed;
      console.log(`FAILED: ${name}: ${error.message}`);
    } finally {
      await close();
    }
  }
  server.close();
  fs.rmSync(nodata, { recursive: true, force: true });
  process.exit(failed ? 1 : 0);
})();
