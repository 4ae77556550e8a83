// The interface: inputs, options, pictures, warnings and errors.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";

import mivra, { MivraError, convert, convertBytes, extension, personalities, version } from "../dist/mivra.js";
import { noProgram, runProgram, sample } from "./helpers.js";

const hello = String.raw`{\rtf1\ansi Hello {\b world}\par}`;

test("the module's exports", () => {
  assert.match(version, /^\d+\.\d+\.\d+$/);
  assert.deepEqual([...personalities], ["html", "text", "vt", "latex", "rtf", "md"]);
  assert.equal(mivra.convert, convert);
  assert.deepEqual(
    personalities.map((to) => extension({ to })),
    [".html", ".txt", ".txt", ".tex", ".rtf", ".md"]);
  assert.equal(extension({ personality: "bold_begin\n\t<b>\n" }), ".out");
});

test("a document as a string, a Uint8Array, an ArrayBuffer or another view gives the same output", () => {
  const bytes = new TextEncoder().encode(hello);
  const expected = convert(bytes, { to: "text" });
  assert.equal(expected, "Hello world\n");
  assert.equal(convert(hello, { to: "text" }), expected);
  assert.equal(convert(bytes.buffer, { to: "text" }), expected);
  const padded = new Uint8Array(bytes.length + 4);
  padded.set(bytes, 2);
  assert.equal(convert(new DataView(padded.buffer, 2, bytes.length), { to: "text" }), expected);
  assert.deepEqual(convertBytes(hello, { to: "text" }), new TextEncoder().encode(expected));
});

test("errors: a broken document, a string that is no RTF, wrong arguments", () => {
  const cases = [
    // A document that is not RTF at all (the first bytes of a PNG file), and one whose
    // beginning was lost.
    [new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]), {}, 10, /not an RTF document/],
    [new TextEncoder().encode(String.raw`b world}\par}`), { name: "cut.rtf" }, 10, /^cut\.rtf is not an RTF document/],
    ["letter.rtf", {}, 10, /the input is not an RTF document/],
    ["{\\rtf1 Gr\u00fc\u00dfe}", {}, 253, /pass the document's bytes/],
    [42, {}, 253, /not a number/],
    [null, {}, 253, /not null/],
    [hello, { to: "docx" }, 1, /unknown personality 'docx'/],
    [hello, { hidden_text: true }, 253, /unknown option 'hidden_text'/],
    [hello, { pictures: "files" }, 253, /pictures option/],
    [hello, { personality: 7 }, 253, /personality option/],
    [hello, "text", 253, /options are an object/],
  ];
  for (const [input, options, status, message] of cases) {
    assert.throws(() => convert(input, options), (error) => {
      assert.ok(error instanceof MivraError && error instanceof Error, String(error));
      assert.equal(error.status, status, error.message);
      assert.match(error.message, message);
      return true;
    });
  }
});

test("a document cut short converts, with the program's warning", () => {
  const warnings = [];
  const output = convert(String.raw`{\rtf1 Hello {\b world`, { to: "text", onWarning: (text) => warnings.push(text) });
  assert.equal(output, "Hello world\n");
  assert.deepEqual(warnings, ["Warning: the document ends inside 2 open groups; it may be truncated"]);
});

test("the document's name is the html title's fallback, as the program takes it from a file", { skip: noProgram }, () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "mivra-name-"));
  fs.writeFileSync(path.join(folder, "minutes.rtf"), hello);
  const native = runProgram(["--nopict", "minutes.rtf"], "", folder);
  fs.rmSync(folder, { recursive: true });
  const html = convert(hello, { name: "minutes.rtf" });
  assert.equal(html, native.stdout.toString());
  assert.match(html, /<title>minutes<\/title>/);
});

test("a picture callback receives the sample's PNG, linked as the program links it", { skip: noProgram }, () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "mivra-pictures-"));
  const bytes = fs.readFileSync(sample);
  const native = runProgram(["--md"], bytes, folder);
  const png = fs.readFileSync(path.join(folder, "pict001.png"));
  fs.rmSync(folder, { recursive: true });
  const received = [];
  const md = convertBytes(bytes, { to: "md", pictures: (name, type, data) => received.push({ name, type, data }) });
  assert.deepEqual(received.map((p) => [p.name, p.type]), [["pict001.png", "png"]]);
  assert.ok(received[0].data instanceof Uint8Array);
  assert.ok(Buffer.from(received[0].data).equals(png));
  assert.ok(Buffer.from(md).equals(native.stdout));
});

test("inline pictures are data: URLs where the program links the file", { skip: noProgram }, () => {
  const bytes = fs.readFileSync(sample);
  for (const to of ["html", "md"]) {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), "mivra-inline-"));
    const native = runProgram([`--${to}`], bytes, folder);
    const url = `data:image/png;base64,${fs.readFileSync(path.join(folder, "pict001.png")).toString("base64")}`;
    fs.rmSync(folder, { recursive: true });
    const expected = native.stdout.toString().replaceAll("pict001.png", url);
    assert.notEqual(expected, native.stdout.toString());
    assert.equal(convert(bytes, { to, pictures: "inline" }), expected);
  }
});

test("a callback that throws ends the call with its error, and the next conversion is whole", () => {
  const bytes = fs.readFileSync(sample);
  const failure = new Error("no room for pictures");
  assert.throws(() => convert(bytes, { pictures: () => { throw failure; } }), (error) => error === failure);
  assert.throws(() => convert("{\\rtf1 {x", { onWarning: () => { throw failure; } }), (error) => error === failure);
  assert.equal(convert(hello, { to: "text" }), "Hello world\n");
});

test("a personality of one's own, over a built-in one or alone", () => {
  const bold = "bold_begin\n\t<B>\nbold_end\n\t</B>\n";
  assert.equal(convert(hello, { to: "text", personality: bold }), "Hello <B>world</B>\n");
  assert.equal(convert(hello, { personality: [bold, "bold_begin\n\t*\nbold_end\n\t*\n"], inline: true }), "Hello *world*");
  assert.equal(convert(hello, { to: "text" }), "Hello world\n");
});
