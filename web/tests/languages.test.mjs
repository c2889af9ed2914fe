// The page in each language it speaks, in one browser engine: taken from the browser, chosen by the player, remembered where the engine lets a page from disk keep it.
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { test } from "node:test";
import {
  axeViolations,
  choose,
  consoleText,
  cp437ToText,
  drop,
  engine,
  env,
  listed,
  openPage,
  runNative,
  scratch,
  screenshotPath,
  split,
  text,
  waitFor,
} from "./browser.mjs";

// What a player reads in each language after the sample's split, as the language writes it:
// the sample is 6,000 bytes, its second mission 1,003.
const expected = {
  en: {
    tag: "en-US",
    title: "Tavrelin: missions out of scenario.res",
    download: "Download MISSIONS.zip",
    source: "scenario.res, 6,000 bytes",
    count: "6 missions found.",
    size: "1,003",
  },
  de: {
    tag: "de-DE",
    title: "Tavrelin: Missionen aus scenario.res",
    download: "MISSIONS.zip herunterladen",
    source: "scenario.res, 6.000 Bytes",
    count: "6 Missionen gefunden.",
    size: "1.003",
  },
  fr: {
    tag: "fr-FR",
    title: "Tavrelin\u00a0: les missions de scenario.res",
    download: "Télécharger MISSIONS.zip",
    source: "scenario.res, 6\u202f000 octets",
    count: "6 missions trouvées.",
    size: "1\u202f003",
  },
  es: {
    tag: "es-ES",
    title: "Tavrelin: las misiones de scenario.res",
    download: "Descargar MISSIONS.zip",
    source: "scenario.res, 6000 bytes",
    count: "Se encontraron 6 misiones.",
    size: "1003",
  },
  pl: {
    tag: "pl-PL",
    title: "Tavrelin: misje z pliku scenario.res",
    download: "Pobierz MISSIONS.zip",
    source: "scenario.res, 6000 bajtów",
    count: "Znaleziono 6 misji.",
    size: "1003",
  },
  ru: {
    tag: "ru-RU",
    title: "Tavrelin: миссии из scenario.res",
    download: "Скачать MISSIONS.zip",
    source: "scenario.res, 6\u00a0000 байт",
    count: "Найдено 6 миссий.",
    size: "1\u00a0003",
  },
};

// Where to unpack MISSIONS.zip, with the name each Windows gives Explorer's "Extract All".
const unpack = {
  en: `Unpack MISSIONS.zip into the game directory itself, the folder that holds scenario.res; the ZIP brings its own MISSIONS folder. Where Windows' "Extract All" proposes a new MISSIONS folder, choose the game directory instead.`,
  de: "Entpacken Sie MISSIONS.zip direkt in den Spielordner, den Ordner mit scenario.res; die ZIP-Datei bringt ihren eigenen Ordner MISSIONS mit. Schlägt „Alle extrahieren“ von Windows einen neuen Ordner MISSIONS vor, wählen Sie stattdessen den Spielordner.",
  fr: "Extrayez MISSIONS.zip directement dans le dossier du jeu, celui qui contient scenario.res\u00a0; le ZIP apporte son propre dossier MISSIONS. Si «\u00a0Extraire tout\u00a0» de Windows propose un nouveau dossier MISSIONS, choisissez plutôt le dossier du jeu.",
  es: "Descomprime MISSIONS.zip directamente en la carpeta del juego, la que contiene scenario.res; el ZIP ya trae su propia carpeta MISSIONS. Si «Extraer todo» de Windows propone una carpeta MISSIONS nueva, elige en su lugar la carpeta del juego.",
  pl: "Rozpakuj MISSIONS.zip bezpośrednio do folderu gry, tego z plikiem scenario.res; ZIP zawiera własny folder MISSIONS. Jeśli „Wyodrębnij wszystkie” w Windows proponuje nowy folder MISSIONS, wybierz zamiast niego folder gry.",
  ru: "Распакуйте MISSIONS.zip прямо в папку игры, ту, где лежит scenario.res; в ZIP уже есть своя папка MISSIONS. Если «Извлечь все» в Windows предлагает новую папку MISSIONS, выберите вместо нее папку игры.",
};

// What the page says in words, outside the console box, as the player sees it.
const shown = (session) =>
  session.evaluate(() => ({
    lang: document.documentElement.lang,
    chosen: document.querySelector("#language").value,
    title: document.title,
    download: document.querySelector("#download").textContent,
    source: document.querySelector("#source").textContent,
    count: document.querySelector("#count").textContent,
    size: document.querySelector("#missions tbody tr:nth-child(2) td:nth-child(2)")?.textContent,
  }));

// At the window's width, the elements whose content is wider than they are, and the words
// the browser broke across two lines, outside the console box (the tool's own text).
function cutOrWider() {
  const found = [];
  if (document.documentElement.scrollWidth > window.innerWidth) {
    found.push(`the page is ${document.documentElement.scrollWidth} px wide`);
  }
  const visible = (element) => element.getClientRects().length > 0 && !element.closest("#console, .visually-hidden");
  for (const element of document.querySelectorAll("body *")) {
    if (visible(element) && element.clientWidth > 0 && element.scrollWidth > element.clientWidth) {
      found.push(`${element.tagName.toLowerCase()}#${element.id}.${element.className}: ${element.scrollWidth} > ${element.clientWidth}`);
    }
  }
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!visible(node.parentElement)) {
      continue;
    }
    // A word may end a line at a hyphen of its own.
    for (const word of node.data.matchAll(/[^\s-]+-?/g)) {
      const range = document.createRange();
      range.setStart(node, word.index);
      range.setEnd(node, word.index + word[0].length);
      const lines = new Set([...range.getClientRects()].filter((rect) => rect.width > 0).map((rect) => Math.round(rect.bottom)));
      if (lines.size > 1) {
        found.push(`"${word[0]}" is cut in ${node.parentElement.tagName.toLowerCase()}#${node.parentElement.id}`);
      }
    }
  }
  return found;
}

const nativeConsole = () => cp437ToText(runNative(env("TAVRELIN_SAMPLE")).console);

for (const [lang, words] of Object.entries(expected)) {
  test(`${lang}: the browser's language is the page's, the console box stays the tool's English, axe finds nothing and nothing is cut at 390 px`, async () => {
    const session = await openPage({ languages: [words.tag, lang] });
    try {
      await choose(session, env("TAVRELIN_SAMPLE"));
      const { tag, ...said } = words;
      assert.deepEqual(await shown(session), { lang, chosen: lang, ...said });
      assert.equal(await consoleText(session), nativeConsole());
      // The longest line the page says after a split, where to unpack MISSIONS.zip, measured too.
      await session.click("#download");
      await waitFor(session, () => /[^…]$/.test(document.querySelector("#notice").textContent), null, 20_000);
      assert.equal(await text(session, "#notice"), unpack[lang]);
      const found = [];
      for (const [width, height] of [
        [1280, 800],
        [390, 844],
      ]) {
        await session.viewport(width, height);
        found.push(...(await axeViolations(session)).map((line) => `${width}x${height}: ${line}`));
        found.push(...(await session.evaluate(cutOrWider)).map((line) => `${width}x${height}: ${line}`));
        await session.screenshot(screenshotPath(`language-${lang}-${width}`));
      }
      assert.deepEqual(found, []);
      assert.deepEqual(await session.errors(), []);
    } finally {
      await session.close();
    }
  });
}

// Every engine keeps the player's choice in a page opened from disk (localStorage) for a
// reload; Chromium and Firefox keep it in their profile for the next time the browser starts.
// The MiniBrowser a driver starts keeps nothing after it ends, whatever the page.
const restarts = engine !== "webkit";

test(`the chooser says everything again in the language chosen, the list and the console box kept; remembered after a reload${restarts ? " and a restart" : ""}`, async () => {
  const profile = scratch("tavrelin-profile-");
  let session = await openPage({ profile });
  const choice = (lang) =>
    session.evaluate((lang) => {
      const chooser = document.querySelector("#language");
      chooser.value = lang;
      chooser.dispatchEvent(new Event("change", { bubbles: true }));
    }, lang);
  try {
    await choose(session, env("TAVRELIN_SAMPLE"));
    const rows = await listed(session);
    const console = await consoleText(session);
    const { tag, ...russian } = expected.ru;
    await choice("ru");
    assert.deepEqual(await shown(session), { lang: "ru", chosen: "ru", ...russian });
    assert.equal(
      await text(session, "#before-first-text"),
      "Перед первой миссией в файле scenario.res идут 27 байт. Эти данные не относятся ни к одной миссии и не сохраняются.",
    );
    assert.equal(await consoleText(session), console);
    assert.deepEqual(
      (await session.evaluate(() => [...document.querySelectorAll("#missions tbody tr")].map((row) => row.cells[0].textContent))),
      rows.map(([name]) => name),
    );

    // A list past its 500 rows, and its line after them, said again too.
    await split(session, () => drop(session, "M7Rx".repeat(1200), "scenario.res"));
    await choice("de");
    assert.equal(
      await text(session, "#missions-more"),
      "Die Liste zeigt die ersten 500 der 1.200 Missionen; MISSIONS.zip enthält alle.",
    );
    assert.equal(await text(session, "#count"), "1.200 Missionen gefunden.");
    await choice("fr");
    assert.equal(await text(session, "#count"), "1\u202f200 missions trouvées.");

    await session.goto(await session.evaluate(() => location.href));
    await waitFor(session, () => document.body.dataset.ready !== undefined);
    assert.equal(await session.evaluate(() => document.documentElement.lang), "fr");
    assert.deepEqual(await session.errors(), []);
    if (restarts) {
      await session.close();
      // The browser's own language is English still: the choice wins over it.
      session = await openPage({ profile });
      assert.deepEqual(await shown(session), { ...(await shown(session)), lang: "fr", chosen: "fr", title: expected.fr.title });
    }
  } finally {
    await session.close();
    rmSync(profile, { recursive: true, force: true });
  }
});
