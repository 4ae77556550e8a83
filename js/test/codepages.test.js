// The package's code-page tables give what the native program's iconv gives: for every
// code page the tables hold, a document of every byte, every byte after each lead byte,
// and a spread of the longer sequences converts to the same text.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { convertBytes } from "../dist/mivra.js";
import { jsDir, noProgram, runProgram, topDir } from "./helpers.js";

// The code pages of js/data/codepages.bin: each name with its table's byte kinds and the
// prefixes of two and three bytes that begin longer characters.
function tables() {
  const data = fs.readFileSync(path.join(jsDir, "data", "codepages.bin"));
  assert.equal(data.toString("latin1", 0, 4), "MVCP");
  const count = data.readUInt32LE(8);
  const result = new Map();
  let p = 12;
  for (let i = 0; i < count; ++i) {
    const length = data[p];
    const name = data.toString("latin1", p + 1, p + 1 + length);
    const offset = data.readUInt32LE(p + 1 + length);
    p += 1 + length + 4;
    const kinds = data.subarray(offset, offset + 256);
    let q = offset + 768;
    const prefixes = [];
    for (let k = 0; k < 3; ++k) {
      const ranges = data.readUInt32LE(q);
      for (let r = 0; r < ranges; ++r) {
        const at = q + 4 + 12 * r;
        if (k < 2 && data.readUInt32LE(at + 8) & 0x80000000) {
          for (let key = data.readUInt32LE(at); key <= data.readUInt32LE(at + 4); ++key) prefixes.push([k + 2, key]);
        }
      }
      q += 4 + 12 * ranges;
    }
    result.set(name, { kinds, prefixes });
  }
  return result;
}

// The code-page numbers that RTF names, with the name the converter asks iconv for.
function codePageNumbers() {
  const source = fs.readFileSync(path.join(topDir, "src", "charset", "codepage_names.cpp"), "latin1");
  const numbers = new Map();
  for (const m of source.matchAll(/\{(\d+), "([A-Za-z0-9_-]+)"\}/g)) numbers.set(Number(m[1]), m[2].toLowerCase());
  return numbers;
}

const escape = (b) => `\\'${b.toString(16).padStart(2, "0")}`;

function bytesOf(length, key) {
  const bytes = [];
  for (let i = length - 1; i >= 0; --i) bytes.push((key >> (8 * i)) & 0xff);
  return bytes;
}

// Every byte alone; every byte after each lead byte; after prefixes of two and three
// bytes, every byte for a spread of them and a few bytes for the others.
function documentFor(number, table) {
  const parts = [`{\\rtf1\\ansi\\ansicpg${number}\\deff0{\\fonttbl{\\f0 Test;}}\n`];
  const line = (sequences) => parts.push(sequences.map((s) => s.map(escape).join("")).join(" "), "\\par\n");
  const all = [...Array(256).keys()];
  line(all.map((b) => [b]));
  for (let lead = 0; lead < 256; ++lead) {
    if (table.kinds[lead] === 2) line(all.map((b) => [lead, b]));
  }
  for (const length of [2, 3]) {
    const prefixes = table.prefixes.filter(([l]) => l === length).map(([l, key]) => bytesOf(l, key));
    prefixes.forEach((prefix, i) => {
      const next = i % Math.max(1, Math.floor(prefixes.length / 24)) === 0 ? all : [0x00, 0x30, 0x39, 0x7f, 0x81, 0xa1, 0xfe, 0xff];
      line(next.map((b) => [...prefix, b]));
    });
  }
  parts.push("}");
  return Buffer.from(parts.join(""), "latin1");
}

test("every code page of the tables converts as the native program's iconv converts it", { skip: noProgram }, (t) => {
  const known = tables();
  const numbers = codePageNumbers();
  for (const name of known.keys()) {
    const m = /^cp(\d+)$/.exec(name);
    if (m) numbers.set(Number(m[1]), name);
  }
  let compared = 0;
  for (const [number, name] of [...numbers].sort((a, b) => a[0] - b[0])) {
    const table = known.get(name);
    if (table === undefined || table.kinds.every((k) => k === 4)) continue;  // UTF-8 is decoded by rule
    const document = documentFor(number, table);
    const native = runProgram(["--nopict", "--text"], document);
    const messages = [];
    const output = convertBytes(document, { to: "text", onWarning: (text) => messages.push(text) });
    assert.ok(Buffer.from(output).equals(native.stdout), `code page ${number} (${name}) converts otherwise`);
    assert.deepEqual(messages, native.messages, `code page ${number} (${name}): the messages differ`);
    ++compared;
  }
  t.diagnostic(`${compared} code pages compared`);
  assert.ok(compared > 100);
});

test("UTF-8 documents decode as the native program decodes them", { skip: noProgram }, () => {
  // Every first byte, and after the lead bytes every second byte, then a spread of longer
  // sequences: overlong forms, surrogates, the end of Unicode and beyond it.
  const sequences = [...Array(256).keys()].map((b) => [b]);
  for (const lead of [0xc2, 0xdf, 0xe0, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xf8, 0xfc]) {
    for (let b = 0; b < 256; ++b) sequences.push([lead, b]);
  }
  for (const s of [[0xe0, 0x80, 0x80], [0xe0, 0xa0, 0x80], [0xed, 0x9f, 0xbf], [0xed, 0xa0, 0x80], [0xef, 0xbf, 0xbf],
    [0xf0, 0x80, 0x80, 0x80], [0xf0, 0x90, 0x80, 0x80], [0xf4, 0x8f, 0xbf, 0xbf], [0xf4, 0x90, 0x80, 0x80],
    [0xf7, 0xbf, 0xbf, 0xbf], [0xf8, 0x88, 0x80, 0x80], [0xe2, 0x82, 0x41]]) {
    sequences.push(s);
  }
  const body = sequences.map((s) => s.map(escape).join("")).join(" ");
  const document = Buffer.from(`{\\rtf1\\ansi\\ansicpg65001 ${body}\\par}`, "latin1");
  const native = runProgram(["--nopict", "--text"], document);
  assert.ok(Buffer.from(convertBytes(document, { to: "text" })).equals(native.stdout));
});
