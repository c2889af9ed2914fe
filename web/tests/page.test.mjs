// The page in one browser engine: the console tool's text, its missions and its ZIP, byte for byte.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { copyFileSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { after, before, test } from "node:test";
import {
  axeViolations,
  byName,
  choose,
  consoleText,
  cp437ToText,
  downloadZip,
  drop,
  dropFiles,
  engine,
  env,
  expectedEntries,
  listed,
  openPage,
  runNative,
  scratch,
  screenshotPath,
  sha256,
  split,
  text,
  waitFor,
  zipEntries,
} from "./browser.mjs";

const work = scratch();
let session;

before(async () => {
  session = await openPage();
});
after(async () => {
  await session?.close();
});

// The detail on the bytes before the first mission, "" if the page offers none.
const beforeFirst = () =>
  session.evaluate(() => (document.querySelector("#before-first").hidden ? "" : document.querySelector("#before-first-text").textContent));

// What the page must show and save for `input`: what the native tool writes for it.
async function expectSameAsNative(input) {
  const native = runNative(input);
  assert.equal(await consoleText(session), cp437ToText(native.console));
  assert.deepEqual(
    byName(await listed(session)),
    byName([...native.missions].map(([name, bytes]) => [name, bytes.length])),
  );
  if (native.missions.size > 0) {
    assert.deepEqual(byName(await downloadZip(session)), byName(expectedEntries(native.missions)));
  }
  assert.deepEqual(await session.errors(), []);
  return native;
}

test("the sample splits as the native tool splits it", async () => {
  await choose(session, env("TAVRELIN_SAMPLE"));
  const native = await expectSameAsNative(env("TAVRELIN_SAMPLE"));
  assert.equal(native.missions.size, 6);
  assert.match(await consoleText(session), /┌─{40}┐\n│ +Tavrelin v\.[0-9.]+ +│\n/);
  assert.equal(await text(session, "#count"), "6 missions found.");
  assert.match(
    await beforeFirst(),
    /^The first [0-9,]+ bytes of scenario\.res come before the first mission\. They belong to no mission and are not saved\.$/,
  );
  assert.equal(await text(session, "#source"), `scenario.res, ${readFileSync(env("TAVRELIN_SAMPLE")).length.toLocaleString("en-US")} bytes`);
  await session.viewport(1280, 800);
  await session.screenshot(screenshotPath("desktop"));
  await session.viewport(390, 844);
  await session.screenshot(screenshotPath("phone"));
  // The box whole at a phone's width and a desktop's, and at a phone's with 17 px taken by a
  // scrollbar, as Windows draws one (the tests' engines draw theirs over the page, or 12 px).
  for (const [width, height, scrollbar] of [
    [390, 844, 0],
    [390, 844, 17],
    [1280, 800, 0],
  ]) {
    await session.viewport(width, height);
    const what = `${width} px${scrollbar ? ` less a ${scrollbar} px scrollbar` : ""}`;
    const box = await session.evaluate(boxDrawn, scrollbar);
    // Nothing to scroll sideways, and no line of the banner wraps (the box lets longer lines
    // wrap), so it is as high as when its lines may not wrap.
    assert.ok(box.scrollWidth <= box.clientWidth, `${what}: the console box scrolls: ${box.scrollWidth} > ${box.clientWidth}`);
    assert.equal(box.height, box.unwrappedHeight, `${what}: a line of the banner wraps`);
    // Each of the banner's rows ends at the same place, the box's right edge.
    assert.equal(new Set(box.rightEdges).size, 1, `${what}: the box's right edge is not straight: ${box.rightEdges}`);
    // Its vertical lines join: the glyph reaches over the whole height of its line.
    const joined = box.inkAbove >= box.lineAbove && box.inkBelow >= box.lineBelow;
    assert.ok(joined, `${what}: the vertical line leaves a gap: ${JSON.stringify(box)}`);
  }
  await session.viewport(1280, 800);
});

// In the page: how the console box draws the banner, with the page `scrollbar` px narrower
// than the window. The right end of each of its rows, and how far the vertical line's glyph
// and its line reach above and below the baseline, in px.
function boxDrawn(scrollbar) {
  const root = document.documentElement;
  root.style.width = scrollbar ? `calc(100vw - ${scrollbar}px)` : "";
  const box = document.querySelector("#console");
  const height = box.clientHeight;
  box.style.whiteSpace = "pre";
  const unwrappedHeight = box.clientHeight;
  box.style.whiteSpace = "";
  const text = box.firstChild;
  const rightEdges = [];
  const last = text.data.indexOf("└");
  for (let at = text.data.indexOf("┌"); at <= last; ) {
    const end = text.data.indexOf("\n", at);
    const range = document.createRange();
    range.setStart(text, end - 1);
    range.setEnd(text, end);
    rightEdges.push(Math.round(range.getBoundingClientRect().right));
    at = end + 1;
  }
  const style = getComputedStyle(box);
  const context = document.createElement("canvas").getContext("2d");
  context.font = `${style.fontSize} ${style.fontFamily}`;
  const glyph = context.measureText("│");
  const lineHeight = parseFloat(style.lineHeight);
  const halfLeading = (lineHeight - glyph.fontBoundingBoxAscent - glyph.fontBoundingBoxDescent) / 2;
  const drawn = {
    scrollWidth: box.scrollWidth,
    clientWidth: box.clientWidth,
    height,
    unwrappedHeight,
    rightEdges,
    inkAbove: glyph.actualBoundingBoxAscent,
    inkBelow: glyph.actualBoundingBoxDescent,
    lineAbove: glyph.fontBoundingBoxAscent + halfLeading,
    lineBelow: glyph.fontBoundingBoxDescent + halfLeading,
  };
  root.style.width = "";
  return drawn;
}

test("marks that straddle the edges of the page's reads", async () => {
  // Filler without "M", and marks that straddle each 16 MiB edge (a multiple of the page's
  // reads and pieces) at another offset.
  const block = 16 << 20;
  const bytes = Buffer.alloc(3 * block + 1000, "x");
  bytes.write("headerM7R", 0, "latin1");
  bytes.write("M7R", block - 1, "latin1");
  bytes.write("M7R", 2 * block - 2, "latin1");
  bytes.write("M7R", 3 * block - 3, "latin1");
  bytes.write("M7", bytes.length - 2, "latin1");
  const input = join(work, "edges.res");
  writeFileSync(input, bytes);
  await choose(session, input);
  const native = await expectSameAsNative(input);
  assert.equal(native.missions.size, 4);
  assert.equal(await text(session, "#count"), "4 missions found.");
  assert.equal(
    await beforeFirst(),
    "The first 6 bytes of edges.res come before the first mission. They belong to no mission and are not saved.",
  );
});

test("a mark that ends at the last edge, with two bytes after it", async () => {
  // The last read is shorter than a mark: the mark is counted only by the bytes in it.
  const bytes = Buffer.alloc((8 << 20) + 2, "x");
  bytes.write("hdM7R", 0, "latin1");
  bytes.write("M7R", (8 << 20) - 3, "latin1");
  const input = join(work, "last-edge.res");
  writeFileSync(input, bytes);
  await choose(session, input);
  const native = await expectSameAsNative(input);
  assert.deepEqual([...native.missions.keys()].sort(), ["almap01.alm", "almap02.alm"]);
  assert.equal(native.missions.get("almap02.alm").length, 5);
});

test("150 missions: the names go on past almap99", async () => {
  const input = join(work, "many.res");
  execFileSync(env("TAVRELIN_MAKE_SCENARIO"), [input, "300000", "150", "7"]);
  await choose(session, input);
  const native = await expectSameAsNative(input);
  assert.ok(native.missions.has("almap150.alm"));
});

test("past 500 missions the list shows the first 500 and says MISSIONS.zip holds them all", async () => {
  const input = join(work, "past-list.res");
  writeFileSync(input, Buffer.from("M7Rx".repeat(1200), "latin1"));
  await choose(session, input);
  const rows = await listed(session);
  assert.equal(rows.length, 500);
  assert.deepEqual(rows.at(-1), ["almap500.alm", 7]);
  assert.equal(
    await text(session, "#missions-more"),
    "The list shows the first 500 of the 1,200 missions; MISSIONS.zip holds them all.",
  );
  // Each row still saves its own mission, and the ZIP holds the others too.
  await session.click("#missions tbody tr:nth-child(500) button");
  assert.equal(readFileSync(await session.saved("almap500.alm", 10_000), "latin1"), "M7RxM7R");
  const entries = await downloadZip(session);
  assert.equal(entries.length, 1200);
  assert.deepEqual(entries.at(-1).slice(0, 2), ["MISSIONS/almap1200.alm", 4]);
  assert.deepEqual(await session.errors(), []);
  // A file of fewer missions takes the line away.
  await choose(session, env("TAVRELIN_SAMPLE"));
  assert.equal(await text(session, "#missions-more"), "");
});

for (const [what, content] of [
  ["an empty file", ""],
  ["a file with no mission mark", "M7M7R m7r MM7R plain bytes"],
]) {
  test(`${what}: Done!, no missions, and a plain word on why`, async () => {
    const input = join(work, "nomark.res");
    writeFileSync(input, content);
    await choose(session, input);
    await expectSameAsNative(input);
    assert.match(await consoleText(session), /Extracting in progress\.\.\. Done!\n$/);
    assert.equal(
      await text(session, "#status #verdict"),
      "This file holds no mission mark, so it is probably not the game's resource file.",
    );
    assert.equal(await session.evaluate(() => document.querySelector("#download").disabled), true);
    assert.equal(await session.evaluate(() => document.querySelector("#missions").hidden), true);
  });
}

test("a file dropped on the page, whatever its name, and one mission saved from the list", async () => {
  await split(session, () => drop(session, "headM7RoneM7Rtwo", "SCENARIO.RES"));
  assert.deepEqual(await listed(session), [
    ["almap01.alm", 9],
    ["almap02.alm", 6],
  ]);
  await session.click("#missions tbody tr:nth-child(2) button");
  assert.equal(readFileSync(await session.saved("almap02.alm", 10_000), "latin1"), "M7Rtwo");
  assert.deepEqual(await session.errors(), []);
});

test("after Download a sentence says where MISSIONS.zip goes; a file not called scenario.res is split and said so", async () => {
  await split(session, () => drop(session, "MZexeM7Rone", "setup.exe"));
  assert.equal(await text(session, "#status #not-scenario"), "setup.exe is not named scenario.res; it is split all the same.");
  assert.equal(await text(session, "#status #count"), "1 mission found.");
  assert.equal(
    await beforeFirst(),
    "The first 5 bytes of setup.exe come before the mission. They belong to no mission and are not saved.",
  );
  await session.evaluate(() => {
    window.notices = [];
    const line = document.querySelector("#notice");
    new MutationObserver(() => window.notices.push(line.textContent)).observe(line, { childList: true, characterData: true, subtree: true });
  });
  assert.deepEqual(await downloadZip(session), [["MISSIONS/almap01.alm", 6, sha256(Buffer.from("M7Rone"))]]);
  // The page says it is making the ZIP until it is handed over.
  assert.equal((await session.evaluate(() => window.notices))[0], "Making MISSIONS.zip…");
  // Exactly what to choose: Explorer's Extract All would unpack into MISSIONS\MISSIONS.
  assert.equal(
    await text(session, "#status #notice"),
    "Unpack MISSIONS.zip into the game directory itself, the folder that holds scenario.res; the ZIP brings its own MISSIONS folder. " +
      'Where Windows\' "Extract All" proposes a new MISSIONS folder, choose the game directory instead.',
  );
  await session.screenshot(screenshotPath("after-download"));
  // The game's name in any case, and the browser's numbered copies of a second download, are
  // the game's file; a new split takes the Download sentence away.
  for (const name of ["Scenario.RES", "scenario (1).res", "scenario(2).res", "SCENARIO-3.RES"]) {
    await split(session, () => drop(session, "M7Rone", name));
    assert.equal(await text(session, "#status #not-scenario"), "", name);
    assert.equal(await text(session, "#status #notice"), "", name);
  }
  for (const name of ["scenario.res.bak", "my scenario.res", "scenario (copy).res"]) {
    await split(session, () => drop(session, "M7Rone", name));
    assert.equal(await text(session, "#status #not-scenario"), `${name} is not named scenario.res; it is split all the same.`);
  }
  assert.deepEqual(await session.errors(), []);
});

test("several files dropped: scenario.res is taken in any case, and the page says which it took", async () => {
  // The game's file named anywhere in the drop, in any case: that one, said so.
  await split(session, () =>
    dropFiles(session, [
      ["MZM7Rexe", "GAME.EXE"],
      ["hdM7RoneM7Rtwo", "Scenario.res"],
      ["M7Rnotes", "readme.txt"],
    ]),
  );
  assert.equal(await text(session, "#status #dropped"), "Of the 3 files dropped, only Scenario.res is split.");
  assert.equal(await text(session, "#status #not-scenario"), "");
  assert.deepEqual(await listed(session), [
    ["almap01.alm", 9],
    ["almap02.alm", 6],
  ]);
  // None of them the game's: the first, said so twice over.
  await split(session, () =>
    dropFiles(session, [
      ["M7Rfirst", "one.dat"],
      ["M7Rsecond", "two.dat"],
    ]),
  );
  assert.equal(await text(session, "#status #dropped"), "Of the 2 files dropped, only one.dat is split.");
  assert.equal(await text(session, "#status #not-scenario"), "one.dat is not named scenario.res; it is split all the same.");
  assert.deepEqual(await listed(session), [["almap01.alm", 8]]);
  // One file: nothing to say.
  await split(session, () => drop(session, "M7Rone", "scenario.res"));
  assert.equal(await text(session, "#status #dropped"), "");
  assert.deepEqual(await session.errors(), []);
});

// In the page: Download's check that the file is still readable, its read of the first byte,
// is held the first time until window.releaseCheck() lets it read or window.failCheck() fails
// it as a file deleted meanwhile would; every check is counted in window.checks until
// window.unholdChecks() puts Blob.prototype.slice back.
function holdFirstCheck() {
  const real = Blob.prototype.slice;
  window.checks = 0;
  delete window.releaseCheck;
  delete window.failCheck;
  window.unholdChecks = () => (Blob.prototype.slice = real);
  Blob.prototype.slice = function held(...range) {
    const part = real.apply(this, range);
    if (range[0] === 0 && range[1] === 1) {
      window.checks += 1;
      if (window.checks === 1) {
        const read = part.arrayBuffer.bind(part);
        part.arrayBuffer = () =>
          new Promise((resolve, reject) => {
            window.releaseCheck = () => resolve(read());
            window.failCheck = () => reject(new DOMException("gone", "NotFoundError"));
          });
      }
    }
    return part;
  };
}

test("a download saves the split it was clicked for, whatever is split after", async () => {
  await split(session, () => drop(session, "M7RfirstM7Rfile", "first.res"));
  // Clicked, then another file at once: the ZIP holds the first file's missions. Its check
  // that the file is still readable waits until the second split has ended.
  await session.evaluate(holdFirstCheck);
  rmSync(join(session.downloads, "MISSIONS.zip"), { force: true });
  await session.click("#download");
  await waitFor(session, () => typeof window.releaseCheck === "function");
  await session.evaluate(() => window.unholdChecks());
  await split(session, () => drop(session, "M7RsecondM7RfileM7Rhere", "second.res"));
  await session.evaluate(() => window.releaseCheck());
  const first = zipEntries(await session.saved("MISSIONS.zip", 10_000));
  // Beside the second file's missions, the sentence to unpack MISSIONS.zip would send the
  // player to unpack the first file's.
  assert.equal(await text(session, "#status #notice"), "");
  assert.deepEqual(
    first.map(([name, size]) => [name, size]),
    [
      ["MISSIONS/almap01.alm", 11],
      ["MISSIONS/almap02.alm", 7],
    ],
  );
  assert.deepEqual(await session.errors(), []);
});

test("a ZIP worker that never answers: the page makes MISSIONS.zip itself", async () => {
  await split(session, () => drop(session, "M7RoneM7Rtwo", "scenario.res"));
  // As a worker the browser has ended without an error event: its chunks go nowhere.
  await session.evaluate(() => {
    window.postToWorker = Worker.prototype.postMessage;
    Worker.prototype.postMessage = function dropped(message, ...rest) {
      return message?.chunk ? undefined : window.postToWorker.call(this, message, ...rest);
    };
  });
  try {
    assert.deepEqual(await downloadZip(session, 60_000), [
      ["MISSIONS/almap01.alm", 9, sha256(Buffer.from("M7RoneM7R"))],
      ["MISSIONS/almap02.alm", 6, sha256(Buffer.from("M7Rtwo"))],
    ]);
  } finally {
    await session.evaluate(() => (Worker.prototype.postMessage = window.postToWorker));
  }
  assert.deepEqual(await session.errors(), []);
  // The page gives up on the worker for good: a fresh one, with all its workers, for the tests after.
  await session.goto(pathToFileURL(env("TAVRELIN_PAGE")).href);
  await waitFor(session, () => document.body.dataset.ready !== undefined);
});

test("a ZIP past 64 MiB is streamed, or made of the file's slices where the browser refuses that, byte for byte the same", async () => {
  // 80 MB of small missions: past what the page copies into memory, and too many missions
  // for a Blob of the file's slices to save quickly.
  const input = join(work, "streamed.res");
  execFileSync(env("TAVRELIN_MAKE_SCENARIO"), [input, String(80_000_000), "1000", "7"]);
  const native = runNative(input);
  try {
    for (const refused of [false, true]) {
      if (refused) {
        // No worker to make it in, and a Response that makes no Blob, as where the browser has
        // no room for it on disk.
        await session.evaluate(() => {
          window.realWorker = window.Worker;
          window.realBlob = Response.prototype.blob;
          window.Worker = function refused() {
            throw new DOMException("no workers", "SecurityError");
          };
          Response.prototype.blob = () => Promise.reject(new TypeError("no room"));
        });
      }
      try {
        await choose(session, input);
        assert.equal(await consoleText(session), cp437ToText(native.console));
        assert.deepEqual(byName(await downloadZip(session)), byName(expectedEntries(native.missions)));
        assert.deepEqual(await session.errors(), []);
      } finally {
        if (refused) {
          await session.evaluate(() => {
            window.Worker = window.realWorker;
            Response.prototype.blob = window.realBlob;
          });
        }
      }
      // Nothing new is said, either way: the sentence after Download is the one it always is.
      assert.match(await text(session, "#status #notice"), /^Unpack MISSIONS\.zip into the game directory itself/);
    }
  } finally {
    rmSync(input, { force: true });
  }
});

test("Download clicked again while MISSIONS.zip is being made, or soon after, makes one ZIP", async () => {
  await split(session, () => drop(session, "M7RoneM7Rtwo", "scenario.res"));
  // Each save begins with a check that the file is still readable, a read of its first byte:
  // the first is held, and every one counted; and the ZIPs handed to the browser are kept.
  await session.evaluate(holdFirstCheck);
  await session.evaluate(() => {
    window.zips = [];
    window.createURL = URL.createObjectURL;
    URL.createObjectURL = (blob) => {
      if (blob.type === "application/zip") {
        window.zips.push(blob);
      }
      return window.createURL.call(URL, blob);
    };
  });
  rmSync(join(session.downloads, "MISSIONS.zip"), { force: true });
  const checks = await session.evaluate(() => {
    const download = document.querySelector("#download");
    download.click();
    download.click();
    download.click();
    return window.checks;
  });
  assert.equal(checks, 1);
  // One save at a time: while the ZIP is made the folder write waits, as Download does during
  // a folder write, so that neither's last sentence takes the other's place.
  assert.equal(await session.evaluate(() => document.querySelector("#save-folder").disabled), true);
  await session.evaluate(() => window.releaseCheck());
  assert.deepEqual(
    zipEntries(await session.saved("MISSIONS.zip", 10_000)).map(([name, size]) => [name, size]),
    [
      ["MISSIONS/almap01.alm", 9],
      ["MISSIONS/almap02.alm", 6],
    ],
  );
  // Once it is saved, Download saves it again, whole, without building another beside it.
  rmSync(join(session.downloads, "MISSIONS.zip"), { force: true });
  assert.equal(
    await session.evaluate(() => {
      document.querySelector("#download").click();
      window.unholdChecks();
      return window.checks;
    }),
    2,
  );
  assert.equal(zipEntries(await session.saved("MISSIONS.zip", 10_000)).length, 2);
  await waitFor(session, () => !document.querySelector("#save-folder").disabled);
  assert.deepEqual(
    await session.evaluate(() => {
      URL.createObjectURL = window.createURL;
      return [window.zips.length, window.zips[0] === window.zips[1]];
    }),
    [2, true],
  );
  assert.deepEqual(await session.errors(), []);
});

// Holds back the page's next message to a worker that has `field` (a file's bytes for the
// splitter), and those after it to the same worker, until the test calls
// window["release" + field]().
function holdPost(session, field) {
  return session.evaluate((field) => {
    // Another hold may be put in front of this one, so this one, released, lets all through.
    const post = Worker.prototype.postMessage;
    const held = [];
    let worker = null;
    let released = false;
    Worker.prototype.postMessage = function holding(message, transfer) {
      if (worker === null && message?.[field] !== undefined) {
        worker = this;
        window[`release${field}`] = () => {
          released = true;
          for (const [message, transfer] of held) {
            post.call(worker, message, transfer);
          }
        };
      }
      if (this === worker && !released) {
        held.push([message, transfer]);
      } else {
        post.call(this, message, transfer);
      }
    };
  }, field);
}

test("a file chosen during a split replaces it: the page ends on the last file, with nothing of the first", async () => {
  // Two games' files, both called scenario.res. The first's blocks are held back on their way
  // to the splitter, and all that the second sends it after them: the first split's answers
  // come in during the second.
  const firstGame = join(work, "first-game");
  const secondGame = join(work, "second-game");
  mkdirSync(firstGame, { recursive: true });
  mkdirSync(secondGame, { recursive: true });
  const firstInput = join(firstGame, "scenario.res");
  const secondInput = join(secondGame, "scenario.res");
  writeFileSync(firstInput, "headM7RfirstgameoneM7RfirstgametwoM7Rx");
  writeFileSync(secondInput, "hM7RsecondM7RgameM7RhasM7Rfour");
  await holdPost(session, "bytes");
  await session.choose(firstInput);
  await waitFor(session, () => typeof window.releasebytes === "function");
  assert.equal(await text(session, "#source"), "Splitting scenario.res, 38 bytes…");
  await split(session, async () => {
    await session.choose(secondInput);
    // What the player sees at once: the second file named, nothing of the first.
    await waitFor(session, () => document.querySelector("#source").textContent === "Splitting scenario.res, 30 bytes…");
    assert.deepEqual(await listed(session), []);
    assert.equal(await text(session, "#status #count"), "");
    await session.screenshot(screenshotPath("second-choice"));
    // The first split's answers come back first and must not count for the second.
    await session.evaluate(() => window.releasebytes());
  });
  await session.evaluate(() => delete window.releasebytes);
  await session.screenshot(screenshotPath("second-choice-done"));
  assert.equal(await text(session, "#source"), "scenario.res, 30 bytes");
  assert.equal(await text(session, "#status #count"), "4 missions found.");
  assert.equal(
    await beforeFirst(),
    "The first byte of scenario.res comes before the first mission. It belongs to no mission and is not saved.",
  );
  assert.equal(await text(session, "#status #refusal"), "");
  await expectSameAsNative(secondInput);
});

// Splits a file that ends early, as one that shrank or vanished after it was chosen: a read
// gives its first 11 bytes.
async function splitFileThatEndsEarly(session) {
  await session.evaluate(() => {
    window.slice = Blob.prototype.slice;
    Blob.prototype.slice = function shrunk(start, end) {
      return window.slice.call(this, start, Math.min(end, 11));
    };
  });
  await split(session, () => drop(session, "M7RoneM7RtwoM7Rthree", "scenario.res"));
  await session.evaluate(() => (Blob.prototype.slice = window.slice));
}

test("a file that cannot be read on gives the read-error message and keeps the missions read in full", async () => {
  await splitFileThatEndsEarly(session);
  assert.match(await consoleText(session), /Extracting in progress\.\.\. \nSCENARIO\.RES can not be read\. Terminating\.\.\.\n$/);
  assert.deepEqual(await listed(session), [["almap01.alm", 9]]);
  assert.deepEqual(await session.errors(), []);
});

test("on a phone the actions come into view after a split, and the focus stays where it was", async () => {
  await session.viewport(390, 844);
  await session.evaluate(() => window.scrollTo(0, 0));
  const focusedBefore = await session.evaluate(() => document.activeElement?.id ?? "");
  await choose(session, env("TAVRELIN_SAMPLE"));
  const [bottom, height, focused] = await session.evaluate(() => [
    document.querySelector(".actions").getBoundingClientRect().bottom,
    window.innerHeight,
    document.activeElement?.id ?? "",
  ]);
  await session.viewport(1280, 800);
  assert.ok(bottom <= height, `the actions end at ${bottom}, below the window's ${height}`);
  assert.equal(focused, focusedBefore);
});

test("one mission: the count in the singular, and the bytes before it a detail to open", async () => {
  await split(session, () => drop(session, "hM7Ronly", "scenario.res"));
  assert.equal(await text(session, "#status #count"), "1 mission found.");
  assert.equal(await session.evaluate(() => document.querySelector("#before-first").open), false);
  assert.equal(
    await beforeFirst(),
    "The first byte of scenario.res comes before the mission. It belongs to no mission and is not saved.",
  );
  // Opened by its summary, from the keyboard as from the mouse.
  await session.click("#before-first summary");
  assert.equal(await session.evaluate(() => document.querySelector("#before-first").open), true);
  // No byte before the first mission: nothing to tell.
  await split(session, () => drop(session, "M7Ronly", "scenario.res"));
  assert.equal(await beforeFirst(), "");
});

test("a file changed on disk after its split: Download says so where the browser notices", async () => {
  const input = join(work, "changing.res");
  writeFileSync(input, "M7RoneM7Rtwo");
  await choose(session, input);
  await new Promise((resolve) => setTimeout(resolve, 1100));
  writeFileSync(input, "M7RchangedM7RandlongerM7R");
  rmSync(join(session.downloads, "MISSIONS.zip"), { force: true });
  await session.click("#download");
  const changed = "changing.res changed since it was split; choose it again.";
  if (engine === "chromium") {
    await waitFor(session, () => document.querySelector("#notice").textContent !== "", null, 10_000);
    assert.equal(await text(session, "#status #notice"), changed);
  } else {
    // Firefox and WebKit may read what is on disk now; either way nothing goes unhandled.
    const saved = await session.saved("MISSIONS.zip", 10_000).catch(() => null);
    const notice = await text(session, "#status #notice");
    assert.ok(saved !== null || notice === changed, notice);
  }
  assert.deepEqual(await session.errors(), []);
});

test("a ZIP that cannot be made says why in words", async () => {
  await split(session, () => drop(session, "M7RoneM7Rtwo", "scenario.res"));
  for (const [name, why] of [
    ["NotReadableError", "scenario.res could not be read again"],
    ["NotFoundError", "scenario.res was moved or deleted"],
    ["AbortError", "scenario.res could not be read again"],
    ["QuotaExceededError", "the disk is full"],
    ["SomeNewError", "the browser said SomeNewError"],
  ]) {
    await session.evaluate((name) => {
      window.realZip ??= window.tavrelinZip.blob;
      window.tavrelinZip.blob = () => Promise.reject(new DOMException("refused", name));
    }, name);
    await session.click("#download");
    const said = `MISSIONS.zip could not be made: ${why}; choose scenario.res again.`;
    await waitFor(session, (said) => document.querySelector("#notice").textContent === said, said, 10_000);
  }
  await session.evaluate(() => (window.tavrelinZip.blob = window.realZip));
  assert.deepEqual(await session.errors(), []);
});

test("a ZIP that fails after another file is chosen says nothing beside that file's missions", async () => {
  await split(session, () => drop(session, "M7RfirstM7Rfile", "first.res"));
  // Its reads fail once the test lets them, after the second file's split.
  await session.evaluate(() => {
    window.realZip ??= window.tavrelinZip.blob;
    const failed = new Promise((resolve) => (window.failZip = resolve));
    window.tavrelinZip.blob = async () => {
      await failed;
      throw new DOMException("gone", "NotFoundError");
    };
  });
  await session.click("#download");
  await waitFor(session, () => document.querySelector("#notice").textContent === "Making MISSIONS.zip…", null, 10_000);
  await split(session, () => drop(session, "M7RsecondM7RfileM7Rhere", "second.res"));
  const afterwards = async (release) => {
    await session.evaluate((release) => window[release](), release);
    await session.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
    return [await text(session, "#status #notice"), await text(session, "#status #count")];
  };
  assert.deepEqual(await afterwards("failZip"), ["", "3 missions found."]);

  // Its check that the file is still readable, failed after the third file's split.
  await session.evaluate(() => (window.tavrelinZip.blob = window.realZip));
  await session.evaluate(holdFirstCheck);
  await session.click("#download");
  await waitFor(session, () => typeof window.failCheck === "function");
  await session.evaluate(() => window.unholdChecks());
  await split(session, () => drop(session, "M7Rthird", "third.res"));
  assert.deepEqual(await afterwards("failCheck"), ["", "1 mission found."]);
  assert.deepEqual(await session.errors(), []);
});

// A folder of the page's own in place of the player's, that behaves as the File System Access
// API does in Chromium: getFileHandle(name, { create: true }) makes an empty file at once, a
// writable keeps what is written in a swap file beside the file (name.crswap) until close()
// replaces the file with it, abort() drops the swap file, and a file's move(newName) renames
// it in its folder, replacing a file of that name (but not a folder). `tree` is what the folder holds: a string
// is a file, an object a folder. `faults` names, for a mission, the step that fails on it,
// whether under its own name or its temporary one (.almap01.alm.part): "open"
// (getFileHandle), "write", "close", "move", or "remove" (removeEntry, besides a failed
// write). The writes of the missions in `hold` wait for window.releaseWrites(). With `noMove`
// the files have no move(), as in an older Chromium.
function fakeFolder(session, { name = "game", tree = { "scenario.res": "" }, faults = {}, hold = [], noMove = false } = {}) {
  return session.evaluate(
    (name, tree, faults, hold, noMove) => {
      const mission = (entry) => entry.replace(/^\.(.*)\.part$/, "$1");
      const fault = (step, what) => {
        const names = {
          open: "NotAllowedError",
          write: "QuotaExceededError",
          close: "InvalidStateError",
          move: "NoModificationAllowedError",
          remove: "NoModificationAllowedError",
        };
        const planned = faults[mission(what)];
        if (planned === step || (step === "write" && planned === "remove")) {
          throw new DOMException(`${step} ${what}`, names[step]);
        }
      };
      const held = new Promise((resolve) => (window.releaseWrites = resolve));
      const file = (entries, fileName, blob) => {
        const handle = {
          kind: "file",
          name: fileName,
          blob,
          async createWritable() {
            const fileName = handle.name;
            const swap = `${fileName}.crswap`;
            entries.set(swap, file(entries, swap, new Blob([])));
            const parts = [];
            return {
              async write(part) {
                if (hold.includes(mission(handle.name))) {
                  await held;
                }
                fault("write", fileName);
                parts.push(part);
              },
              async close() {
                entries.delete(swap);
                fault("close", fileName);
                handle.blob = new Blob(parts);
              },
              async abort() {
                entries.delete(swap);
              },
            };
          },
          async move(newName) {
            fault("move", handle.name);
            // As Chromium refuses a move onto a folder.
            if (entries.get(newName)?.kind === "directory") {
              throw new DOMException(newName, "InvalidModificationError");
            }
            entries.delete(handle.name);
            entries.set(newName, handle);
            handle.name = newName;
          },
        };
        if (noMove) {
          delete handle.move;
        }
        return handle;
      };
      const folder = (folderName, content) => {
        const entries = new Map();
        for (const [entry, value] of Object.entries(content)) {
          entries.set(entry, typeof value === "string" ? file(entries, entry, new Blob([value])) : folder(entry, value));
        }
        const child = (kind, make) => async (entry, { create = false } = {}) => {
          if (!entries.has(entry)) {
            if (!create) {
              throw new DOMException(entry, "NotFoundError");
            }
            entries.set(entry, make(entry));
          }
          if (entries.get(entry).kind !== kind) {
            throw new DOMException(entry, "TypeMismatchError");
          }
          return entries.get(entry);
        };
        const getFile = child("file", (entry) => file(entries, entry, new Blob([])));
        return {
          kind: "directory",
          name: folderName,
          entries: async function* list() {
            yield* [...entries];
          },
          getDirectoryHandle: child("directory", (entry) => folder(entry, {})),
          async getFileHandle(entry, options) {
            const handle = await getFile(entry, options);
            fault("open", entry);
            return handle;
          },
          async removeEntry(entry) {
            if (faults[mission(entry)] === "remove") {
              throw new DOMException(entry, "NoModificationAllowedError");
            }
            // As Chromium keeps a folder that holds anything, without { recursive: true }.
            const standing = entries.get(entry);
            if (standing?.kind === "directory" && (await standing.entries().next()).done === false) {
              throw new DOMException(entry, "InvalidModificationError");
            }
            if (!entries.delete(entry)) {
              throw new DOMException(entry, "NotFoundError");
            }
          },
        };
      };
      window.folderRoot = folder(name, tree);
      window.showDirectoryPicker = async () => window.folderRoot;
    },
    name,
    tree,
    faults,
    hold,
    noMove,
  );
}

// What the page's folder holds now, in fakeFolder's form, with each file's bytes as latin1.
function folderTree(session) {
  return session.evaluate(async () => {
    const read = async (folder) => {
      const tree = {};
      for await (const [name, handle] of folder.entries()) {
        tree[name] =
          handle.kind === "file" ? String.fromCharCode(...new Uint8Array(await handle.blob.arrayBuffer())) : await read(handle);
      }
      return tree;
    };
    return read(window.folderRoot);
  });
}

// The native tool's missions of the sample, in fakeFolder's form.
const sampleMissions = () =>
  Object.fromEntries([...runNative(env("TAVRELIN_SAMPLE")).missions].map(([name, bytes]) => [name, bytes.toString("latin1")]));

// Only Chromium has showDirectoryPicker; the other engines' pages do not offer the folder.
async function folderOffered(t) {
  await choose(session, env("TAVRELIN_SAMPLE"));
  const offered = await session.evaluate(() => !document.querySelector("#save-folder").hidden);
  assert.equal(offered, engine === "chromium", "only Chromium has showDirectoryPicker");
  if (!offered) {
    t.skip("no showDirectoryPicker in this engine");
  }
  return offered;
}

const notice = () => text(session, "#status #notice");
const writeEnded = () => waitFor(session, () => !document.querySelector("#save-folder").disabled);

test("the folder write counts what is written, and a file chosen meanwhile is split once it ends", async (t) => {
  if (!(await folderOffered(t))) {
    return;
  }
  await fakeFolder(session, { hold: ["almap03.alm"] });
  await session.click("#save-folder");
  // The missions are written together: the others finish, and the line counts them.
  await waitFor(session, () => document.querySelector("#notice").textContent === "Writing 6 missions: 5 written…");
  assert.deepEqual(
    await session.evaluate(() => ["#download", "#save-folder", "#scenario"].map((s) => document.querySelector(s).disabled)),
    [true, true, true],
  );
  assert.deepEqual(
    await session.evaluate(() => ["#progress", "#stop-write"].map((s) => !document.querySelector(s).hidden)),
    [true, true],
  );
  // A file dropped meanwhile is kept, said so beside the progress, and split once the write ends.
  await drop(session, "M7RlateM7Rfile", "scenario.res");
  assert.equal(
    await text(session, "#status #refusal"),
    "scenario.res, chosen just now, will be split once the write into the folder ends.",
  );
  assert.equal(await notice(), "Writing 6 missions: 5 written…");
  await split(session, () => session.evaluate(() => window.releaseWrites()));
  // As the console tool cuts it: a mission ends with the next one's mark.
  assert.deepEqual(await listed(session), [
    ["almap01.alm", 10],
    ["almap02.alm", 7],
  ]);
  assert.equal(await notice(), "Before this file, 6 missions were written to game/MISSIONS.");
  assert.equal(await text(session, "#status #refusal"), "");
  assert.deepEqual(await folderTree(session), { "scenario.res": "", MISSIONS: sampleMissions() });
  assert.deepEqual(await session.errors(), []);
});

test("a failed folder write leaves each file as it was or a whole mission, and no temporary", async (t) => {
  if (!(await folderOffered(t))) {
    return;
  }
  const missions = sampleMissions();
  // Each step that can fail, on a mission that was there before and on one that was not, with
  // move() and then, as in an older Chromium, without.
  for (const noMove of [false, true]) {
    for (const [step, failed] of [
      ["open", "the browser did not allow it"],
      ["write", "the disk is full"],
      ["close", "a file there changed while it was written"],
      ...(noMove ? [] : [["move", "a file there is read-only or in use"]]),
    ]) {
      for (const before of [{}, { "almap04.alm": "old four", "notes.txt": "mine" }]) {
        const what = `${step}, ${Object.keys(before).length > 0 ? "replacing" : "new"}${noMove ? ", no move()" : ""}`;
        await fakeFolder(session, { tree: { "scenario.res": "", MISSIONS: before }, faults: { "almap04.alm": step }, noMove });
        await session.click("#save-folder");
        await writeEnded();
        assert.equal(
          await notice(),
          `Writing almap04.alm into game/MISSIONS failed: ${failed}; of 6 missions, 5 were written and the other left as it was.`,
          what,
        );
        const { "almap04.alm": _, ...others } = missions;
        assert.deepEqual((await folderTree(session)).MISSIONS, { ...others, ...before }, what);
      }
    }
    // The split's run says it once, however many of its writes fail.
    assert.match(await consoleText(session), /\n\nDestination file can not be created\. Terminating\.\.\.\n$/);
    assert.equal((await consoleText(session)).split("Destination file can not be created").length, 2);

    // A file the write made that cannot be removed is named, to be deleted: the temporary one,
    // or, without move(), the mission's own, made empty.
    const left = noMove ? "almap02.alm" : ".almap02.alm.part";
    await fakeFolder(session, { faults: { "almap02.alm": "remove" }, noMove });
    await session.click("#save-folder");
    await writeEnded();
    assert.equal(
      await notice(),
      "Writing almap02.alm into game/MISSIONS failed: the disk is full; of 6 missions, 5 were written and the other left as it was. " +
        `${left} could not be removed; delete it.`,
    );
    await session.screenshot(screenshotPath(`folder-not-removed${noMove ? "-no-move" : ""}`));
    const { "almap02.alm": _, ...others } = missions;
    assert.deepEqual((await folderTree(session)).MISSIONS, { ...others, [left]: "" });
  }
  assert.deepEqual(await session.errors(), []);
  // The page learns only once that there is no move(): a fresh one for the tests after.
  await session.goto(pathToFileURL(env("TAVRELIN_PAGE")).href);
  await waitFor(session, () => document.body.dataset.ready !== undefined);
});

// What the native tool says after Done! run on the sample in a directory whose MISSIONS holds
// `files` (names) and `folders` (names) beforehand: its standard error.
function nativeAfter(files, folders) {
  const dir = scratch("tavrelin-native-");
  try {
    copyFileSync(env("TAVRELIN_SAMPLE"), join(dir, "scenario.res"));
    mkdirSync(join(dir, "MISSIONS"));
    for (const name of files) {
      writeFileSync(join(dir, "MISSIONS", name), "old");
    }
    for (const name of folders) {
      mkdirSync(join(dir, "MISSIONS", name));
    }
    return spawnSync(env("TAVRELIN_NATIVE"), { cwd: dir, env: { ...process.env, LC_ALL: "C" } }).stderr.toString();
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

test("missions from a longer file are named as kept, as the console tool names them", async (t) => {
  if (!(await folderOffered(t))) {
    return;
  }
  const numbered = (from, to, step = 1) =>
    Array.from({ length: Math.floor((to - from) / step) + 1 }, (_, i) => `almap${String(from + i * step).padStart(2, "0")}.alm`);
  for (const [what, files, folders] of [
    ["an earlier write of 87 missions", numbered(1, 87), []],
    [
      "one past the last, and names that are not the numbering's",
      ["almap04.alm", "almap07.alm", "almap7.alm", "almap007.alm", "almap00.alm", "Almap08.alm", "notes.txt"],
      [],
    ],
    ["runs and single ones", [...numbered(9, 12), "almap14.alm", "almap100.alm"], ["almap20.alm"]],
    ["too many runs for a line", numbered(7, 41, 2), []],
  ]) {
    const tree = Object.fromEntries([...files.map((name) => [name, "old"]), ...folders.map((name) => [name, {}])]);
    await fakeFolder(session, { tree: { "scenario.res": "", MISSIONS: tree } });
    await session.click("#save-folder");
    await writeEnded();
    // "tavrelin: MISSIONS keeps 81 missions not from this scenario.res:\ntavrelin: almap07.alm to almap87.alm\n"
    const said = /^tavrelin: MISSIONS keeps (.+):\ntavrelin: (.+)\n$/m.exec(nativeAfter(files, folders));
    const written = "6 missions were written to game/MISSIONS";
    const sentence = said ? `${written}, which keeps ${said[1]}: ${said[2]}.` : `${written}.`;
    assert.equal(await notice(), sentence, what);
  }
  assert.deepEqual(await session.errors(), []);
});

test("a folder at a mission's name is said to be one, with what to do", async (t) => {
  if (!(await folderOffered(t))) {
    return;
  }
  const missions = sampleMissions();
  // Empty or not, the folder stays: the write removes only what it made.
  for (const noMove of [false, true]) {
    for (const folder of [{}, { "mine.txt": "x" }]) {
      const what = `${noMove ? "no move()" : "move()"}, ${Object.keys(folder).length} files in it`;
      await fakeFolder(session, { tree: { "scenario.res": "", MISSIONS: { "almap03.alm": folder } }, noMove });
      await session.click("#save-folder");
      await writeEnded();
      assert.equal(
        await notice(),
        "Writing almap03.alm into game/MISSIONS failed: a folder stands at that name, not a mission file; of 6 missions, 5 were written and the other left as it was. " +
          "Move that folder away or rename it, and write again.",
        what,
      );
      const { "almap03.alm": _, ...others } = missions;
      assert.deepEqual((await folderTree(session)).MISSIONS, { ...others, "almap03.alm": folder }, what);
    }
  }
  assert.deepEqual(await session.errors(), []);
  await session.goto(pathToFileURL(env("TAVRELIN_PAGE")).href);
  await waitFor(session, () => document.body.dataset.ready !== undefined);
});

test("a write removes every temporary an earlier one left, unless a console run holds the folder", async (t) => {
  if (!(await folderOffered(t))) {
    return;
  }
  const missions = sampleMissions();
  // What a tab closed during a write of a longer file leaves, and what is no such temporary.
  const stale = {
    ".almap02.alm.part": "",
    ".almap07.alm.part": "seven",
    ".almap1939.alm.part": "",
    ".almap18446744073709551615.alm.part": "",
  };
  const kept = {
    ".almap7.alm.part": "",
    ".almap007.alm.part": "",
    ".almap08.alm.part.crswap": "",
    ".almap09.alm.4242.1.part": "",
    "almap10.alm.part": "",
    ".almap11.alm.part": {},
  };
  const lock = { ".tavrelin.lock": "" };
  for (const [what, before, faults, after, sentence] of [
    ["a whole write", { ...stale, ...kept }, {}, { ...missions, ...kept }, "6 missions were written to game/MISSIONS."],
    [
      "a failed write",
      { ...stale, ...kept },
      { "almap04.alm": "write" },
      (({ "almap04.alm": _, ...others }) => ({ ...others, ...kept }))(missions),
      "Writing almap04.alm into game/MISSIONS failed: the disk is full; of 6 missions, 5 were written and the other left as it was.",
    ],
    [
      "a console run's lock there",
      { ...stale, ...kept, ...lock },
      {},
      { ...missions, ...stale, ...kept, ...lock, ".almap02.alm.part": undefined },
      "6 missions were written to game/MISSIONS.",
    ],
  ]) {
    await fakeFolder(session, { tree: { "scenario.res": "", MISSIONS: before }, faults });
    await session.click("#save-folder");
    await writeEnded();
    assert.equal(await notice(), sentence, what);
    // Its own temporary of almap02 became almap02.alm, the lock or not.
    const expected = Object.fromEntries(Object.entries(after).filter(([, value]) => value !== undefined));
    assert.deepEqual((await folderTree(session)).MISSIONS, expected, what);
  }
  assert.deepEqual(await session.errors(), []);
});

test("Stop keeps the missions written, leaves the others as they were, and splits a file chosen meanwhile", async (t) => {
  if (!(await folderOffered(t))) {
    return;
  }
  const missions = sampleMissions();
  await fakeFolder(session, {
    tree: { "scenario.res": "", MISSIONS: { "almap05.alm": "old five" } },
    hold: ["almap04.alm", "almap05.alm", "almap06.alm"],
  });
  await session.click("#save-folder");
  await waitFor(session, () => document.querySelector("#notice").textContent === "Writing 6 missions: 3 written…");
  // Pressed from the keyboard: once the write ends, the focus is on the write's own button.
  assert.equal(await text(session, "#stop-write"), "Stop writing");
  await session.evaluate(() => document.querySelector("#stop-write").focus());
  await session.page.keyboard.press("Enter");
  assert.equal(await notice(), "Stopping: 3 written…");
  assert.equal(await session.evaluate(() => document.querySelector("#stop-write").disabled), true);
  await session.screenshot(screenshotPath("folder-stopping"));
  await session.evaluate(() => window.releaseWrites());
  await writeEnded();
  assert.equal(
    await notice(),
    "The write was stopped: 3 of 6 missions were written to game/MISSIONS; the others were left as they were.",
  );
  assert.equal(await session.evaluate(() => document.querySelector("#stop-write").hidden), true);
  assert.equal(await session.evaluate(() => document.activeElement?.id), "save-folder");
  const { "almap01.alm": one, "almap02.alm": two, "almap03.alm": three } = missions;
  assert.deepEqual((await folderTree(session)).MISSIONS, {
    "almap01.alm": one,
    "almap02.alm": two,
    "almap03.alm": three,
    "almap05.alm": "old five",
  });
  await session.screenshot(screenshotPath("folder-stopped"));

  // Stopped with a file waiting: that file is split at once.
  await fakeFolder(session, { hold: ["almap02.alm"] });
  await session.click("#save-folder");
  await waitFor(session, () => document.querySelector("#notice").textContent === "Writing 6 missions: 5 written…");
  await drop(session, "M7Rnext", "scenario.res");
  await split(session, async () => {
    await session.click("#stop-write");
    await session.evaluate(() => window.releaseWrites());
  });
  assert.deepEqual(await listed(session), [["almap01.alm", 7]]);
  assert.equal(
    await notice(),
    "Before this file, the write was stopped: 5 of 6 missions were written to game/MISSIONS; the other was left as it was.",
  );
  assert.deepEqual(await session.errors(), []);
});

test("a language chosen during a folder write says the write's progress and end in it, the write and the console box going on", async (t) => {
  if (!(await folderOffered(t))) {
    return;
  }
  const choice = (lang) =>
    session.evaluate((lang) => {
      const chooser = document.querySelector("#language");
      chooser.value = lang;
      chooser.dispatchEvent(new Event("change", { bubbles: true }));
    }, lang);
  await fakeFolder(session, { hold: ["almap03.alm"] });
  await session.click("#save-folder");
  await waitFor(session, () => document.querySelector("#notice").textContent === "Writing 6 missions: 5 written…");
  await choice("de");
  assert.equal(await notice(), "Speichern von 6 Missionen: 5 gespeichert…");
  assert.equal(await text(session, "#stop-write"), "Speichern abbrechen");
  assert.equal(await session.evaluate(() => document.querySelector("#progress").hidden), false);
  await session.evaluate(() => window.releaseWrites());
  await writeEnded();
  assert.equal(await notice(), "6 Missionen wurden in game/MISSIONS gespeichert.");
  assert.match(await consoleText(session), /Written to game\/MISSIONS\.\n$/);
  await choice("en");
  assert.equal(await notice(), "6 missions were written to game/MISSIONS.");
  assert.deepEqual(await folderTree(session), { "scenario.res": "", MISSIONS: sampleMissions() });
  assert.deepEqual(await session.errors(), []);
});

test("a tab closed during a write into the origin's own folder leaves whole missions and temporary names, which the next write removes", async (t) => {
  if (!(await folderOffered(t))) {
    return;
  }
  // The origin's own folder is refused to a page opened from disk: this one is served.
  const server = createServer((request, response) => {
    response.setHeader("content-type", "text/html");
    response.end(readFileSync(env("TAVRELIN_PAGE")));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const url = `http://localhost:${server.address().port}/`;
  const browser = session.page.browser();
  const input = join(work, "closed-tab.res");
  const list = join(work, "closed-tab.txt");
  execFileSync(env("TAVRELIN_MAKE_SCENARIO"), [input, String(64 << 20), "2000", "7", list]);
  const bytes = readFileSync(input);
  const expected = new Map(
    readFileSync(list, "latin1")
      .trim()
      .split("\n")
      .map((line) => line.split(" "))
      .map(([name, at, size]) => [name, sha256(bytes.subarray(Number(at), Number(at) + Number(size)))]),
  );
  try {
    const tab = await browser.newPage();
    await tab.goto(url);
    await tab.waitForFunction(() => document.body.dataset.ready === "true");
    await tab.evaluate(async () => {
      const root = await navigator.storage.getDirectory();
      await root.removeEntry("game", { recursive: true }).catch(() => {});
      const game = await root.getDirectoryHandle("game", { create: true });
      await game.getFileHandle("scenario.res", { create: true });
      window.showDirectoryPicker = async () => game;
    });
    await (await tab.$("#scenario")).uploadFile(input);
    await tab.waitForFunction(() => document.body.dataset.splits === "1", { timeout: 60_000 });
    await tab.click("#save-folder");
    // Closed as soon as the write has begun to make files.
    await tab.waitForFunction(
      async () => {
        const game = await (await navigator.storage.getDirectory()).getDirectoryHandle("game");
        const missions = await game.getDirectoryHandle("MISSIONS").catch(() => null);
        for await (const entry of missions?.keys() ?? []) {
          return entry !== undefined;
        }
        return false;
      },
      { polling: 10, timeout: 60_000 },
    );
    await tab.close();

    const after = await browser.newPage();
    await after.goto(url);
    await after.waitForFunction(() => document.body.dataset.ready === "true");
    // What the folder's MISSIONS holds, as [name, SHA-256] of each file.
    const listing = () =>
      after.evaluate(async () => {
        const game = await (await navigator.storage.getDirectory()).getDirectoryHandle("game");
        const missions = await game.getDirectoryHandle("MISSIONS");
        const hex = (buffer) => Array.from(new Uint8Array(buffer), (byte) => byte.toString(16).padStart(2, "0")).join("");
        const found = [];
        for await (const [name, handle] of missions.entries()) {
          const file = await handle.getFile();
          found.push([name, hex(await crypto.subtle.digest("SHA-256", await file.arrayBuffer()))]);
        }
        return found;
      });
    const left = await listing();
    // Besides the page's temporaries, Chromium may keep the swap file of the one being written
    // when the tab closed (.almapNN.alm.part.crswap): its own, which it does not remove.
    const temporary = /^\.almap\d{2,}\.alm\.part$/;
    const whole = left.filter(([name]) => !temporary.test(name) && !name.endsWith(".crswap"));
    for (const [name, digest] of whole) {
      assert.equal(digest, expected.get(name), `${name} is a whole mission`);
    }
    assert.ok(whole.length < expected.size, `the tab was closed after all ${whole.length} missions were written`);

    // The next write, of a file of 6 missions, removes every temporary the closed tab left,
    // whatever its number, and names the missions of the longer file it keeps.
    const written = new Map([...runNative(env("TAVRELIN_SAMPLE")).missions].map(([name, bytes]) => [name, sha256(bytes)]));
    await after.evaluate(async () => {
      const game = await (await navigator.storage.getDirectory()).getDirectoryHandle("game");
      window.showDirectoryPicker = async () => game;
    });
    await (await after.$("#scenario")).uploadFile(env("TAVRELIN_SAMPLE"));
    await after.waitForFunction(() => document.body.dataset.splits === "1", { timeout: 60_000 });
    await after.click("#save-folder");
    await after.waitForFunction(() => /written to/.test(document.querySelector("#notice").textContent), { timeout: 60_000 });
    const now = await listing();
    assert.deepEqual(now.filter(([name]) => temporary.test(name)), [], "no temporary is left");
    const longer = whole.filter(([name]) => !written.has(name)).map(([name]) => Number(/\d+/.exec(name)[0]));
    for (const [name, digest] of now.filter(([name]) => !name.endsWith(".crswap"))) {
      assert.equal(digest, written.get(name) ?? expected.get(name), `${name} is a whole mission`);
    }
    const notice = await after.evaluate(() => document.querySelector("#notice").textContent);
    const keeps = `, which keeps ${longer.length.toLocaleString("en-US")} mission`;
    assert.ok(longer.length === 0 ? notice === "6 missions were written to game/MISSIONS." : notice.includes(keeps), notice);

    // A folder at a mission's name, as Chromium refuses a move onto it.
    await after.evaluate(async () => {
      const root = await navigator.storage.getDirectory();
      await root.removeEntry("game", { recursive: true });
      const game = await root.getDirectoryHandle("game", { create: true });
      await game.getFileHandle("scenario.res", { create: true });
      await (await game.getDirectoryHandle("MISSIONS", { create: true })).getDirectoryHandle("almap03.alm", { create: true });
      window.showDirectoryPicker = async () => game;
    });
    await after.click("#save-folder");
    await after.waitForFunction(() => /failed/.test(document.querySelector("#notice").textContent), { timeout: 60_000 });
    assert.equal(
      await after.evaluate(() => document.querySelector("#notice").textContent),
      "Writing almap03.alm into game/MISSIONS failed: a folder stands at that name, not a mission file; of 6 missions, 5 were written and the other left as it was. " +
        "Move that folder away or rename it, and write again.",
    );
    await after.evaluate(async () => (await navigator.storage.getDirectory()).removeEntry("game", { recursive: true }));
    await after.close();
  } finally {
    server.close();
  }
});

test("the folder chosen: MISSIONS itself, the game directory, or another that the page asks about", async (t) => {
  if (!(await folderOffered(t))) {
    return;
  }
  const missions = sampleMissions();
  // Written without a question: into a MISSIONS folder itself, or into the MISSIONS folder
  // beside scenario.res, the one already there in whatever case.
  for (const [name, tree, where, after] of [
    ["missions", { "almap01.alm": "old" }, "missions", missions],
    ["Game", { "SCENARIO.RES": "" }, "Game/MISSIONS", { "SCENARIO.RES": "", MISSIONS: missions }],
    ["Game", { "Scenario.res": "", Missions: {} }, "Game/Missions", { "Scenario.res": "", Missions: missions }],
  ]) {
    await fakeFolder(session, { name, tree });
    await session.click("#save-folder");
    await writeEnded();
    assert.equal(await notice(), `6 missions were written to ${where}.`, name);
    assert.deepEqual(await folderTree(session), after, name);
  }

  // What another folder holds, counted as a person says it.
  for (const [tree, holds] of [
    [{ "notes.txt": "x" }, "Pictures holds 1 file but no scenario.res"],
    [{ "a.png": "x", "b.png": "y" }, "Pictures holds 2 files but no scenario.res"],
    [{ trips: {}, family: {} }, "Pictures holds 2 folders but no scenario.res"],
    [{ "a.png": "x", trips: {}, family: {} }, "Pictures holds 1 file and 2 folders but no scenario.res"],
    [{}, "Pictures is empty"],
  ]) {
    await fakeFolder(session, { name: "Pictures", tree });
    await session.click("#save-folder");
    await waitFor(session, () => !document.querySelector("#folder-question").hidden);
    assert.equal(
      await text(session, "#folder-found"),
      `${holds}, so it is probably not the game directory. Write the missions into Pictures/MISSIONS all the same?`,
    );
    await session.click("#folder-no");
    await writeEnded();
  }

  // Any other folder: the page says what it holds and asks first.
  const question = "Downloads holds 1 file and 1 folder but no scenario.res, so it is probably not the game directory. " +
    "Write the missions into Downloads/MISSIONS all the same?";
  for (const [answer, sentence, after] of [
    ["#folder-no", "Nothing was written.", { "notes.txt": "x", photos: {} }],
    ["#folder-yes", "6 missions were written to Downloads/MISSIONS.", { "notes.txt": "x", photos: {}, MISSIONS: missions }],
  ]) {
    await fakeFolder(session, { name: "Downloads", tree: { "notes.txt": "x", photos: {} } });
    await session.click("#save-folder");
    await waitFor(session, () => !document.querySelector("#folder-question").hidden);
    assert.equal(await text(session, "#folder-found"), question);
    assert.equal(await text(session, "#folder-yes"), "Write into Downloads/MISSIONS");
    assert.equal(await session.evaluate(() => document.activeElement.id), "folder-yes");
    if (answer === "#folder-no") {
      await session.screenshot(screenshotPath("folder-question"));
      assert.deepEqual(await axeViolations(session), []);
    }
    await session.click(answer);
    await writeEnded();
    assert.equal(await notice(), sentence);
    assert.equal(await session.evaluate(() => document.querySelector("#folder-question").hidden), true);
    assert.deepEqual(await folderTree(session), after);
  }

  // A cancel, or Chromium's "Don't Allow" (also an AbortError), and a picker that fails.
  for (const [name, sentence] of [
    ["AbortError", "No folder was chosen or allowed; nothing was written."],
    ["SecurityError", "The folder could not be opened (SecurityError); nothing was written."],
  ]) {
    await session.evaluate((name) => {
      window.showDirectoryPicker = async () => {
        throw new DOMException("picker", name);
      };
    }, name);
    await session.click("#save-folder");
    await writeEnded();
    assert.equal(await notice(), sentence, name);
  }
  assert.deepEqual(await session.errors(), []);
});

// Faults put into the page's traffic with its workers, each once: the split they hit must end
// with a sentence, and the next file must split as ever.
const workerFaults = [
  [
    "the splitter throws on a block it cannot take",
    (message) => (message?.bytes ? [{ ...message, bytes: 42 }] : null),
  ],
  [
    "the splitter fails outside its handlers",
    function failAfterStart(message, transfer) {
      if (!message?.start) {
        return null;
      }
      window.post.call(this, message, transfer);
      setTimeout(() => this.dispatchEvent(new ErrorEvent("error", { message: "made to fail" })));
      return [];
    },
  ],
];

for (const [what, fault] of workerFaults) {
  test(`${what}: the split ends with a sentence and the page takes the next file`, async () => {
    // Through the driver, as the page's policy allows no eval.
    await session.inject(`window.fault = ${fault};`);
    await session.evaluate(() => {
      window.post = Worker.prototype.postMessage;
      Worker.prototype.postMessage = function faulty(message, transfer) {
        const instead = window.fault.call(this, message, transfer);
        if (instead === null) {
          window.post.call(this, message, transfer);
          return;
        }
        Worker.prototype.postMessage = window.post;
        if (instead.length > 0) {
          window.post.call(this, instead[0], transfer);
        }
      };
    });
    await split(session, () => drop(session, "hdM7RoneM7Rtwo", "scenario.res"));
    await session.evaluate(() => (Worker.prototype.postMessage = window.post));
    assert.match(
      await text(session, "#status #verdict"),
      /^The split of scenario\.res went wrong inside the page \(.+\); nothing of it is kept\. Choose the file again\.$/,
    );
    assert.deepEqual(await listed(session), []);
    assert.deepEqual(
      await session.evaluate(() => ["#scenario", "#download"].map((s) => document.querySelector(s).disabled)),
      [false, true],
    );
    await split(session, () => drop(session, "M7RafterM7Rwards", "scenario.res"));
    assert.equal(await text(session, "#status #verdict"), "");
    assert.deepEqual(await listed(session), [
      ["almap01.alm", 11],
      ["almap02.alm", 8],
    ]);
    assert.deepEqual(byName(await downloadZip(session)).map(([name, size]) => [name, size]), [
      ["MISSIONS/almap01.alm", 11],
      ["MISSIONS/almap02.alm", 8],
    ]);
    assert.deepEqual(await session.errors(), []);
  });
}

// Where a read into the page's buffer stops giving bytes, as Chromium's now and then does: at
// once, or once part of its slice is in, whose bytes must stay; and one whose reader does not
// answer even its cancel, whose buffer is given up.
for (const [when, given, deaf] of [
  ["at once", 0, false],
  ["part way", 0.5, false],
  ["and does not answer its cancel", 0, true],
]) {
  test(`a read that stops giving bytes ${when} is finished the engine's way`, async (t) => {
    const ownBuffers = await session.evaluate(() => {
      try {
        new Blob().stream().getReader({ mode: "byob" }).releaseLock();
        return true;
      } catch {
        return false;
      }
    });
    if (!ownBuffers) {
      t.skip("this engine reads a file only into buffers of its own");
      return;
    }
    // The first slice's stream gives the first `given` of its bytes, then never answers; a
    // deaf one's reader answers nothing at all, its cancel included.
    await session.evaluate((given, deaf) => {
      window.slice = Blob.prototype.slice;
      Blob.prototype.slice = function stalled(...range) {
        Blob.prototype.slice = window.slice;
        const part = window.slice.apply(this, range);
        if (deaf) {
          const never = () => new Promise(() => {});
          part.stream = () => ({ getReader: () => ({ read: never, cancel: never, releaseLock() {} }) });
          return part;
        }
        let pulled = false;
        part.stream = () =>
          new ReadableStream({
            type: "bytes",
            async pull(controller) {
              const bytes = new Uint8Array(await Blob.prototype.arrayBuffer.call(part));
              const size = Math.floor(bytes.length * given);
              if (pulled || size === 0) {
                return new Promise(() => {});
              }
              pulled = true;
              controller.enqueue(bytes.slice(0, size));
            },
          });
        return part;
      };
    }, given, deaf);
    await choose(session, env("TAVRELIN_SAMPLE"));
    await expectSameAsNative(env("TAVRELIN_SAMPLE"));
  });
}

test("in dark mode the console box stands out from the page", async () => {
  const dark = await openPage({ dark: true });
  try {
    await choose(dark, env("TAVRELIN_SAMPLE"));
    await dark.screenshot(screenshotPath("dark"));
    const [isDark, page, box, edge] = await dark.evaluate(() => {
      const style = getComputedStyle(document.querySelector("#console"));
      return [
        matchMedia("(prefers-color-scheme: dark)").matches,
        getComputedStyle(document.body).backgroundColor,
        style.backgroundColor,
        style.borderTopColor,
      ];
    });
    assert.ok(isDark, "the engine was asked for dark mode");
    assert.notEqual(edge, page, "the box's edge shows against the page");
    assert.notEqual(box, page);
  } finally {
    await dark.close();
  }
});

// The states axe-core checks in every engine (this file runs once in each), each reached from
// the one before.
const axeStates = [
  { state: "before a file", reach: async () => {} },
  { state: "after a split", reach: (page) => choose(page, env("TAVRELIN_SAMPLE")) },
  {
    // At 390x844 the read-error line (44 columns) is wider than the banner's 42: it wraps, so
    // the box never scrolls sideways (Firefox gives a scrolling box no keyboard focus).
    state: "after a failure",
    reach: splitFileThatEndsEarly,
  },
];

test(`axe-core finds nothing on a desktop and a phone, light and dark, ${axeStates.map(({ state }) => state).join(", ")}`, async () => {
  const found = [];
  for (const scheme of ["light", "dark"]) {
    // Firefox and WebKit take the scheme when they start, so each scheme gets a page of its own.
    const page = await openPage({ dark: scheme === "dark" });
    try {
      for (const { state, reach } of axeStates) {
        await reach(page);
        for (const [width, height] of [
          [1280, 800],
          [390, 844],
        ]) {
          await page.viewport(width, height);
          const lines = await axeViolations(page);
          found.push(...lines.map((line) => `${state}, ${width}x${height}, ${scheme}: ${line}`));
          if (state === "after a split") {
            await page.screenshot(screenshotPath(`${width}-${scheme}`));
          }
        }
      }
    } finally {
      await page.close();
    }
  }
  assert.deepEqual(found, []);
});

test("the page makes no network request", async () => {
  const local = (url) => /^(file|data|blob):/.test(url);
  assert.deepEqual((await session.requests()).filter((url) => !local(url)), []);
});
