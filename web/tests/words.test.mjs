// The page's sentences in words.js: each in every language the page speaks, with the same placeholders, and each one the page's code says.
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { parse } from "acorn";
import { languages, number, pickLanguage, render, sentences, words, writtenTo } from "../words.js";

const web = join(dirname(fileURLToPath(import.meta.url)), "..");
const langs = Object.keys(languages);
const placeholders = (text) => [...text.matchAll(/\{(\w+)(?::\w+)?\}/g)].map(([, name]) => name);
const forms = (value) => (typeof value === "object" && value !== null ? Object.values(value) : [value]);
const namesIn = (value) => new Set(forms(value).flatMap(placeholders));

// The plural categories a count of missions, files or bytes can fall in: those of the whole
// numbers up to a hundred thousand. French and Spanish "many" (millions) may take "other".
const categoriesOf = (lang) => {
  const rules = new Intl.PluralRules(lang);
  const used = new Set(["other"]);
  for (let n = 0; n <= 100_000; n++) {
    used.add(rules.select(n));
  }
  return { used, known: new Set(rules.resolvedOptions().pluralCategories) };
};

test("every sentence is in every language, no form empty, with the plural forms its language needs", () => {
  const missing = [];
  for (const [key, entry] of Object.entries(sentences)) {
    const unknown = Object.keys(entry).filter((name) => name !== "extra" && !langs.includes(name));
    if (unknown.length > 0) {
      missing.push(`${key}: not a language of the page: ${unknown.join(", ")}`);
    }
    const counted = typeof entry.en === "object";
    for (const lang of langs) {
      const value = entry[lang];
      if (value === undefined) {
        missing.push(`${key}: no ${lang}`);
        continue;
      }
      if ((typeof value === "object") !== counted) {
        missing.push(`${key}: ${lang} ${counted ? "has no plural forms" : "has plural forms the English has not"}`);
        continue;
      }
      if (forms(value).some((form) => typeof form !== "string" || form.trim() === "")) {
        missing.push(`${key}: ${lang} is empty`);
      }
      if (counted) {
        const { used, known } = categoriesOf(lang);
        for (const category of used) {
          if (!(category in value)) {
            missing.push(`${key}: ${lang} has no "${category}" form`);
          }
        }
        for (const category of Object.keys(value)) {
          if (!known.has(category)) {
            missing.push(`${key}: ${lang} has a "${category}" form, not a plural category of ${lang}`);
          }
        }
      }
    }
  }
  assert.deepEqual(missing, []);
});

test("each language's placeholders are the English's, or the values the code gives besides", () => {
  const differ = [];
  for (const [key, entry] of Object.entries(sentences)) {
    const english = namesIn(entry.en);
    const allowed = new Set([...english, ...(entry.extra ?? []), "count"]);
    for (const lang of langs.filter((name) => name !== "en")) {
      const own = namesIn(entry[lang] ?? "");
      const lacking = [...english].filter((name) => !own.has(name) && name !== "count");
      const strange = [...own].filter((name) => !allowed.has(name));
      if (lacking.length > 0 || strange.length > 0) {
        differ.push(`${key}: ${lang} lacks {${lacking.join("}, {")}} and has {${strange.join("}, {")}}`);
      }
    }
    // A counted sentence shows its count in some form of each language; the "one" form of a
    // language where it covers 1 alone may leave it out ("The first byte...").
    if (english.has("count")) {
      for (const lang of langs) {
        if (!namesIn(entry[lang]).has("count")) {
          differ.push(`${key}: ${lang} never shows {count}`);
        }
      }
    }
  }
  assert.deepEqual(differ, []);
});

// Calls `visit[node.type]` on every node of `tree`.
function simple(tree, visit) {
  const walk = (node) => {
    visit[node.type]?.(node);
    for (const value of Object.values(node)) {
      for (const child of Array.isArray(value) ? value : [value]) {
        if (child && typeof child.type === "string") {
          walk(child);
        }
      }
    }
  };
  walk(tree);
}

// The page's own sources, but the words, the console tool's part and what the workers run.
const pageScripts = readdirSync(web).filter((name) => name.endsWith(".js") && !["words.js", "zip.js", "split_worker.js"].includes(name));

// The sentences the page's code (words.js' own included) and tavrelin.html name, and the
// string literals of its code that read as words (two words in a row): which are none but
// those a developer reads.
function sentencesNamed() {
  const named = new Set();
  const literal = [];
  for (const name of [...pageScripts, "words.js"]) {
    const text = readFileSync(join(web, name), "utf8");
    const tree = parse(text, { ecmaVersion: "latest", sourceType: "module" });
    // Literals a developer reads: errors, warnings, selectors and a worker's source.
    const aside = [];
    simple(tree, {
      CallExpression(node) {
        const callee = text.slice(node.callee.start, node.callee.end);
        if (callee === "words" && node.arguments[0]?.type === "Literal") {
          named.add(node.arguments[0].value);
        }
        if (/^console\.|querySelector|^\$$/.test(callee)) {
          aside.push(node);
        }
      },
      NewExpression(node) {
        if (/Error$|^DOMException$|^Blob$/.test(node.callee.name)) {
          aside.push(node);
        }
      },
    });
    const inAside = (node) => aside.some((outer) => outer.start <= node.start && node.end <= outer.end);
    // Words, not a script's source (the ZIP workers').
    const wordy = (value) => /[A-Za-z]{2,}[ ,]+[A-Za-z]{2,}/.test(value) && !/=>/.test(value);
    simple(tree, {
      Literal(node) {
        if (name !== "words.js" && typeof node.value === "string" && wordy(node.value) && !inAside(node)) {
          literal.push(`${name}: "${node.value}"`);
        }
      },
      TemplateLiteral(node) {
        const value = node.quasis.map((quasi) => quasi.value.cooked).join("${}");
        if (name !== "words.js" && wordy(value) && !inAside(node)) {
          literal.push(`${name}: \`${value}\``);
        }
      },
    });
  }
  const html = readFileSync(join(web, "tavrelin.html"), "utf8");
  for (const [, key] of html.matchAll(/data-words(?:-label)?="(\w+)"/g)) {
    named.add(key);
  }
  // What the template says itself, outside its scripts, styles, comments and tags.
  const bare = html
    .replace(/<(script|style)[\s\S]*?<\/\1>/g, "")
    .replace(/<!--[\s\S]*?-->/g, "")
    .replace(/<[^>]*>/g, " ")
    .replace(/\/\*@\w+@\*\//g, "")
    .split(/\s+/)
    .filter((word) => /[A-Za-z]/.test(word) && word !== "Tavrelin");
  return { named, literal, bare };
}

test("every sentence the page says is in words.js, and every sentence there is said", () => {
  const { named, literal, bare } = sentencesNamed();
  assert.deepEqual([...named].filter((key) => !(key in sentences)), [], "named in the page, not in words.js");
  // Those made by a name held elsewhere: the reasons for an error, by reason().
  const byReason = ["diskFull", "notAllowed", "movedMeanwhile", "readOnly", "changedWhileWritten", "folderInTheWay", "chosenNotReadAgain", "browserSaid"];
  const unsaid = Object.keys(sentences).filter((key) => !named.has(key) && !byReason.includes(key));
  assert.deepEqual(unsaid, [], "in words.js, said nowhere");
  assert.deepEqual(literal, [], "words in the page's code that are not from words.js");
  assert.deepEqual(bare, [], "words in tavrelin.html itself");
});

test("French puts a no-break space before its two-part marks and inside its quotes", () => {
  const spaced = [];
  for (const [key, entry] of Object.entries(sentences)) {
    for (const form of forms(entry.fr)) {
      if (/ [:;?!»]| ?« /.test(form.replace(/\{\w+(?::\w+)?\}/g, "x"))) {
        spaced.push(`${key}: ${form}`);
      }
    }
  }
  assert.deepEqual(spaced, []);
});

test("a phrase is said in the language asked, its counts and numbers as that language writes them", () => {
  const named = (lang, count) => render("fileAndSize", { file: "scenario.res", count }, lang);
  assert.deepEqual(
    langs.map((lang) => named(lang, 6000)),
    [
      "scenario.res, 6.000 Bytes",
      "scenario.res, 6,000 bytes",
      "scenario.res, 6000 bytes",
      "scenario.res, 6\u202f000 octets",
      "scenario.res, 6000 bajtów",
      "scenario.res, 6\u00a0000 байт",
    ],
  );
  // Russian "one" is 1, 21, 101...; Polish "few" 2-4, 22-24 but not 12-14.
  assert.equal(render("missionsFound", { count: 21 }, "ru"), "Найдена 21 миссия.");
  assert.equal(render("missionsFound", { count: 12 }, "pl"), "Znaleziono 12 misji.");
  assert.equal(render("missionsFound", { count: 22 }, "pl"), "Znaleziono 22 misje.");
  // French has a "many" form for millions in current engines, and none here: "other" is taken.
  assert.equal(render("missionsFound", { count: 1_000_000 }, "fr"), `${number(1_000_000, "fr")} missions trouvées.`);
  // A phrase inside another is said in the same language.
  const sentence = words("written", { count: 6, where: "game/MISSIONS" });
  assert.equal(render("beforeThisFile", { sentence }, "en"), "Before this file, 6 missions were written to game/MISSIONS.");
  assert.equal(render("beforeThisFile", { sentence }, "de"), "Zur vorigen Datei: 6 Missionen wurden in game/MISSIONS gespeichert.");
  // After a colon the sentence goes on in small letters, but in German.
  assert.equal(render("beforeThisFile", { sentence: words("nothingWritten") }, "es"), "Archivo anterior: no se guardó nada.");
  assert.equal(render("beforeThisFile", { sentence: words("nothingWritten") }, "de"), "Zur vorigen Datei: Es wurde nichts gespeichert.");
  // The console tool's list of the missions a folder keeps, its runs and their joins in each
  // language; which names it shows is decided in English, the same in every language.
  const kept = writtenTo(6, "game/MISSIONS", [7n, 8n, 9n, 12n], "scenario.res");
  assert.equal(
    kept.in("en"),
    "6 missions were written to game/MISSIONS, which keeps 4 missions not from this scenario.res: almap07.alm to almap09.alm and almap12.alm.",
  );
  assert.equal(
    kept.in("ru"),
    "6 миссий сохранено в game/MISSIONS; там остаются 4 миссии не из файла scenario.res: с almap07.alm по almap09.alm и almap12.alm.",
  );
  const gaps = writtenTo(1, "M", Array.from({ length: 20 }, (_, i) => BigInt(10 + 2 * i)), "scenario.res");
  assert.equal(gaps.in("de"), "1 Mission wurde in M gespeichert; dort bleiben 20 Missionen, die nicht aus scenario.res stammen: almap10.alm bis almap48.alm, mit Lücken.");
  assert.throws(() => render("written", { count: 6 }, "en"), /no value for \{where\}/);
  assert.throws(() => words("noSuchSentence"), /no sentence "noSuchSentence"/);
});

test("the page's language is the browser's first it speaks, by its primary language, else English", () => {
  const cases = [
    [["de-AT", "en-US"], "de"],
    [["pt-BR", "ru"], "ru"],
    [["PL"], "pl"],
    [["fr-CA"], "fr"],
    [["es-419"], "es"],
    [["nl", "ja"], "en"],
    [["C"], "en"],
    [[], "en"],
    [undefined, "en"],
  ];
  assert.deepEqual(
    cases.map(([preferred]) => pickLanguage(preferred)),
    cases.map(([, lang]) => lang),
  );
});
