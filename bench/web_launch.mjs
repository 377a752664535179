// Prints what a player of the browser build downloads (as the server sends
// it, compressed) and how long headless Chromium takes from navigation to the
// menu's first frame, each run with a fresh cache, beside the desktop
// build's launch to its first menu frame (dravenka_bench).
//   node bench/web_launch.mjs [runs]
// Uses build/ (the server and dravenka_bench) and build-web/play.

import { execFileSync } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

import { Game, launchBrowser, phoneContext, startServer } from "../tests/web/page_driver.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const runs = Number(process.argv[2] || 5);

const server = await startServer({
  server: join(root, "build/server/dravenka-server"),
  play: join(root, "build-web/play"),
  secretFile: join(root, "build/upload_secret.txt"),
});
const browser = await launchBrowser();
const times = [];
let files = new Map();
try {
  for (let run = 0; run < runs; ++run) {
    const context = await phoneContext(browser);
    const sizes = new Map();
    const measured = [];
    context.on("requestfinished", (request) => {
      const path = new URL(request.url()).pathname;
      if (!path.startsWith("/play/")) return;  // the game's own requests, not the page's files
      measured.push(request.sizes().then(({ responseBodySize, responseHeadersSize }) => {
        sizes.set(path, responseBodySize + responseHeadersSize);
      }));
    });
    const game = await Game.open(context, `${server.url}/play/`);
    times.push(await game.waitForScene("roomMenu"));
    await Promise.all(measured);
    files = sizes;
    await context.close();
  }
} finally {
  await browser.close();
  server.stop();
}

const kib = (bytes) => `${(bytes / 1024).toFixed(0)} KiB`;
console.log("downloaded by a player (gzip as served, headers included):");
let total = 0;
for (const [path, bytes] of [...files].sort()) {
  console.log(`  ${path.padEnd(24)} ${kib(bytes).padStart(9)}`);
  total += bytes;
}
console.log(`  ${"total".padEnd(24)} ${kib(total).padStart(9)}`);
times.sort((a, b) => a - b);
console.log(`headless Chromium, navigation to the first frame of roomMenu: ${times[0].toFixed(0)} ms best, ` +
            `${times[Math.floor(times.length / 2)].toFixed(0)} ms median of ${times.length}`);
const desktop = execFileSync(join(root, "build/bench/dravenka_bench"), ["1000"], { encoding: "utf8" });
console.log(`desktop build (headless platform), ${desktop.trim().split("\n").pop()}`);
