// Plays the browser build as a player on a phone would: the game's own server
// on a loopback port, Debian's Chromium started headless, touches sent
// through the DevTools protocol. Shared by the browser test and the launch
// benchmark.

import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";

// A phone held sideways.
export const PHONE = { width: 844, height: 390, deviceScaleFactor: 2 };
const SCREEN = { width: 960, height: 540 };

// The game's server with a fresh database, serving `play`, with `options`
// of its own. Resolves once it listens, with its address and a stop function.
export async function startServer({ server, play, secretFile, options = [] }) {
  const folder = mkdtempSync(join(tmpdir(), "dravenka-web-"));
  const child = spawn(server, ["--port", "0", "--db", join(folder, "kills.sqlite"), "--secret-file", secretFile,
                               "--play-dir", play, ...options], { stdio: ["ignore", "pipe", "ignore"] });
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("the server did not start within 10 s")), 10000);
    let out = "";
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const found = /listening on (http:\/\/\S+)/.exec(out);
      if (found) {
        clearTimeout(timer);
        resolve(found[1]);
      }
    });
    child.on("exit", (code) => reject(new Error(`the server ended with status ${code}`)));
  });
  return {
    url,
    stop() {
      child.kill("SIGTERM");
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

// Debian's Chromium, never a downloaded browser. WebGL runs on the CPU.
export function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--enable-unsafe-swiftshader", "--use-angle=swiftshader", "--ignore-gpu-blocklist"],
  });
}

export function phoneContext(browser) {
  return browser.newContext({
    viewport: { width: PHONE.width, height: PHONE.height },
    deviceScaleFactor: PHONE.deviceScaleFactor,
    hasTouch: true,
    isMobile: true,
    locale: "en-US",
  });
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The game in one page, driven by touch and read through the page's hooks.
export class Game {
  constructor(page, cdp) {
    this.page = page;
    this.cdp = cdp;
  }

  static async open(context, url) {
    const page = await context.newPage();
    const game = new Game(page, await context.newCDPSession(page));
    page.on("pageerror", (error) => console.log(`page error: ${error.message}`));
    await page.goto(url);
    return game;
  }

  // Milliseconds from navigation to the first frame that showed `scene`.
  async waitForScene(scene, timeout = 30000) {
    const handle = await this.page.waitForFunction(
      (name) => window.Module && Module.dravenkaScenesShown && Module.dravenkaScenesShown[name] &&
                Module.dravenkaState().includes(`scene=${name} `) && Module.dravenkaScenesShown[name],
      scene, { timeout, polling: 50 });
    return handle.jsonValue();
  }

  state() {
    return this.page.evaluate(() => Module.dravenkaState());
  }

  async value(name) {
    const found = new RegExp(`(?:^| )${name}=(\\S*)`).exec(await this.state());
    return found ? found[1] : undefined;
  }

  // Where a point of the 960 x 540 picture is on the page: the picture is
  // letterboxed in the canvas, which fills the page.
  async toPage(x, y) {
    const box = await this.page.locator("#canvas").boundingBox();
    const scale = Math.min(box.width / SCREEN.width, box.height / SCREEN.height);
    return {
      x: box.x + (box.width - SCREEN.width * scale) / 2 + x * scale,
      y: box.y + (box.height - SCREEN.height * scale) / 2 + y * scale,
    };
  }

  async pointOf(target) {
    if (Array.isArray(target)) return this.toPage(...target);
    const at = await this.page.evaluate((name) => Module.dravenkaWhere(name), target);
    if (!at) throw new Error(`no visible ${target} in: ${await this.state()}`);
    return this.toPage(...at);
  }

  touch(type, points) {
    return this.cdp.send("Input.dispatchTouchEvent", { type, touchPoints: points });
  }

  // Waits until the game has run `steps` more steps, so that what the finger
  // did has been taken in, however slowly the browser draws.
  async settle(steps = 1) {
    const from = Number(await this.value("step"));
    await this.page.waitForFunction(
      (until) => Number(/ step=(\d+)/.exec(Module.dravenkaState())[1]) >= until, from + steps, { polling: 20 });
  }

  // Waits until `check` holds for the game's state; returns that state.
  async until(check, what, timeout = 10000) {
    for (const end = Date.now() + timeout; ; await pause(50)) {
      const state = await this.state();
      if (check(state)) return state;
      if (Date.now() > end) throw new Error(`${what} did not happen: ${state}`);
    }
  }

  // A finger on `target` (an object's name or [x, y] of the picture), held
  // for a step at least, as a person's is, then lifted.
  async tap(target) {
    const at = await this.pointOf(target);
    await this.touch("touchStart", [{ ...at, id: 1 }]);
    await pause(60);
    await this.settle();
    await this.touch("touchEnd", []);
    await this.settle(2);
  }

  // A finger from `from` to `to`, moving in small steps.
  async drag(from, to) {
    const a = await this.pointOf(from);
    const b = await this.pointOf(to);
    await this.touch("touchStart", [{ ...a, id: 1 }]);
    await this.settle();
    for (let i = 1; i <= 10; ++i) {
      await this.touch("touchMove", [{ x: a.x + ((b.x - a.x) * i) / 10, y: a.y + ((b.y - a.y) * i) / 10, id: 1 }]);
      await this.settle();
    }
    await this.touch("touchEnd", []);
    await this.settle(2);
  }

  // Closes the dialogs on the screen with the finger, each by its button that
  // gives `answer` (ok, yes or no), wherever the dialog sits.
  async closeDialogs(answer) {
    for (let round = 0; (await this.value("dialog")) === "shown"; ++round) {
      if (round === 10) throw new Error(`a dialog stays open: ${await this.state()}`);
      const at = await this.page.evaluate((name) => Module.dravenkaDialogButton(name), answer);
      if (!at) throw new Error(`the dialog on top has no ${answer} button: ${await this.state()}`);
      await this.tap(at);
    }
  }

  dismissMessages() {
    return this.closeDialogs("ok");
  }

  answerYes() {
    return this.closeDialogs("yes");
  }

  answerNo() {
    return this.closeDialogs("no");
  }
}
