// The browser build played in Debian's Chromium on a phone-sized landscape
// screen with touch, loaded from the game's own server:
//   node browser_test.mjs --server SERVER --play DIR --secret-file FILE --game DRAVENKA --out DIR
// The picture of the street is compared with the headless platform's frame
// of the same moment, drawn by DRAVENKA.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { parseArgs } from "node:util";

import { Game, launchBrowser, phoneContext, startServer } from "./page_driver.mjs";

const { values: args } = parseArgs({
  options: {
    server: { type: "string" },
    play: { type: "string" },
    "secret-file": { type: "string" },
    game: { type: "string" },
    out: { type: "string" },
  },
});

// The slot centres of the inventory panel, as the game lays them out.
const slotCentre = (k) => [805 + 103 * (k % 2), 72 + 85 * Math.floor(k / 2)];
const slots = (state) => /slots=(\S+)/.exec(state)[1].split(",");

// The headless platform's frame after the same steps as the browser's.
function headlessFrame(png) {
  const data = mkdtempSync(join(tmpdir(), "dravenka-frame-"));
  const script = join(data, "street.script");
  writeFileSync(script, ["step 2", "tap objBtnNastaveni", "tap objCbZvuky", "tap objCbVyskakovaciHlasky",
                         "tap objSipkaZpet", "tap objBtnPlay", "answer ok", "tap objBtnPreskocit", "step",
                         "tap objFlaska", `drag objFlaskaInv ${slotCentre(3).join(" ")}`, "step 5",
                         `screenshot ${png}`, ""].join("\n"));
  execFileSync(args.game, ["--headless", "--data-dir", data, "--script", script], { stdio: "ignore" });
  rmSync(data, { recursive: true, force: true });
}

// Share of the pixels of two pictures of the same size that differ by more
// than 12 %.
function differingFraction(a, b) {
  let out = "";
  try {
    execFileSync("compare", ["-metric", "AE", "-fuzz", "12%", a, b, "null:"], { stdio: "pipe" });
  } catch (failed) {
    out = String(failed.stderr);  // compare exits 1 when the pictures differ at all
  }
  return (Number.parseFloat(out) || 0) / (960 * 540);
}

test("the game plays in a phone's browser", async (t) => {
  mkdirSync(args.out, { recursive: true });
  // A newer version on the server makes the menu ask about it: the page's
  // fetch reached the server that served it.
  const server = await startServer({ server: args.server, play: args.play, secretFile: args["secret-file"],
                                     options: ["--latest-version", "999"] });
  const browser = await launchBrowser();
  t.after(async () => {
    await browser.close();
    server.stop();
  });
  const context = await phoneContext(browser);
  const game = await Game.open(context, `${server.url}/play/`);

  await t.test("the page loads from the game's server, whose version check it asks", async () => {
    await game.waitForScene("roomMenu");
    await game.until((state) => state.includes("dialog=shown"), "the question about the newer version");
    await game.answerNo();
    assert.equal(await game.value("scene"), "roomMenu");
    assert.equal(context.pages().length, 1, "the answer opened the store page");
  });

  await t.test("a second finger is ignored while the first one touches", async () => {
    const rest = await game.toPage(120, 60);
    const settings = await game.pointOf("objBtnNastaveni");
    await game.touch("touchStart", [{ ...rest, id: 1 }]);
    await game.touch("touchStart", [{ ...rest, id: 1 }, { ...settings, id: 2 }]);
    await game.settle();
    await game.touch("touchEnd", [{ ...rest, id: 1 }]);
    await game.settle();
    await game.touch("touchEnd", []);
    await game.settle(5);
    assert.equal(await game.value("scene"), "roomMenu");
  });

  await t.test("settings are changed by taps", async () => {
    await game.tap("objBtnNastaveni");
    await game.waitForScene("roomNastaveni");
    await game.tap("objCbZvuky");
    await game.tap("objCbVyskakovaciHlasky");
    assert.equal(await game.value("zvuky"), "0");
    assert.equal(await game.value("vyskakovaciHlasky"), "0");
    await game.tap("objSipkaZpet");
    await game.waitForScene("roomMenu");
  });

  await t.test("Play starts the intro, which is skipped to the street", async () => {
    await game.tap("objBtnPlay");
    await game.waitForScene("roomIntro1");
    await game.dismissMessages();
    await game.tap("objBtnPreskocit");
    await game.waitForScene("roomUlice");
    await game.dismissMessages();
  });

  await t.test("an item is picked up and dragged to another slot", async () => {
    await game.tap("objFlaska");
    await game.dismissMessages();
    assert.equal(slots(await game.state())[0], "objFlaskaInv");
    await game.drag("objFlaskaInv", slotCentre(3));
    await game.until((state) => slots(state)[3] === "objFlaskaInv", "the move to slot 3");
    assert.equal(slots(await game.state())[0], "-");
  });

  await t.test("the canvas shows the street with the panel, as the headless platform draws it", async () => {
    await game.settle(5);
    const shot = join(args.out, "web-phone.png");
    await game.page.screenshot({ path: shot });
    const canvas = await game.page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
    const scale = Math.min(canvas[0] / 960, canvas[1] / 540);
    const [w, h] = [Math.round(960 * scale), Math.round(540 * scale)];
    const crop = `${w}x${h}+${Math.round((canvas[0] - w) / 2)}+${Math.round((canvas[1] - h) / 2)}`;
    const picture = join(args.out, "web-street.png");
    execFileSync("convert", [shot, "-crop", crop, "+repage", "-resize", "960x540!", picture]);
    const reference = join(args.out, "headless-street.png");
    headlessFrame(reference);
    const differ = differingFraction(picture, reference);
    console.log(`browser vs headless street: ${(differ * 100).toFixed(2)} % of pixels differ`);
    assert.ok(differ < 0.1, `the browser's street differs from the headless one in ${(differ * 100).toFixed(1)} %`);
  });

  await t.test("the browser's Back is the game's Back key", async () => {
    await game.page.goBack();
    await game.waitForScene("roomMenu");
  });

  await t.test("the settings are still set after a reload", async () => {
    await game.page.reload();
    await game.waitForScene("roomMenu");
    assert.equal(await game.value("zvuky"), "0");
    assert.equal(await game.value("vyskakovaciHlasky"), "0");
  });

  await t.test("the store page opens in a new tab, on the page's server", async () => {
    await game.until((state) => state.includes("dialog=shown"), "the question about the newer version");
    const opened = context.waitForEvent("page");
    await game.answerYes();
    const store = await opened;
    assert.equal(store.url().startsWith(`${server.url}/store/apps/details?id=`), true, store.url());
    await store.close();
  });

  await t.test("a phone held upright is asked to turn sideways", async () => {
    const hint = game.page.locator("#turn");
    assert.equal(await hint.isVisible(), false);
    await game.page.setViewportSize({ width: 390, height: 844 });
    assert.equal(await hint.isVisible(), true);
    assert.match(await hint.innerText(), /Turn your phone sideways/);
    await game.page.screenshot({ path: join(args.out, "web-phone-upright.png") });
  });

  await t.test("a browser without WebAssembly is told so", async () => {
    const old = await browser.newContext();
    await old.addInitScript(() => delete window.WebAssembly);
    const page = await old.newPage();
    await page.goto(`${server.url}/play/`);
    assert.match(await page.locator("#message").innerText(), /cannot run WebAssembly/);
    await old.close();
  });
});
