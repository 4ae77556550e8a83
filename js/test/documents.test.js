// The package converts as the native program does, byte for byte: the documents of the
// tests and the sample in every personality, and the inputs of the case files with the
// personality files and options their cases give.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";

import { convertBytes, personalities } from "../dist/mivra.js";
import { documents, noProgram, program, runProgram, testPersonalities, topDir, which } from "./helpers.js";

test("every document of the tests and the sample, in every personality", { skip: noProgram }, () => {
  for (const file of documents()) {
    const bytes = fs.readFileSync(file);
    for (const to of personalities) {
      const native = runProgram(["--nopict", `--${to}`], bytes);
      assert.equal(native.status, 0);
      const messages = [];
      const output = convertBytes(bytes, { to, onWarning: (text) => messages.push(text) });
      assert.ok(Buffer.from(output).equals(native.stdout), `${path.basename(file)} --${to}: the outputs differ`);
      assert.deepEqual(messages, native.messages, `${path.basename(file)} --${to}: the messages differ`);
    }
  }
});

// The cases as tests/run_cases.py reads them: name, args (split as a shell splits them),
// input, and whether they need files or an environment of their own.
function cases() {
  const script = `
import base64, glob, json, shlex, sys
sys.path.insert(0, sys.argv[1])
import run_cases
out = []
for path in sorted(glob.glob(sys.argv[1] + "/cases/*.txt")):
    for case in run_cases.parse_case_file(path):
        out.append({"name": case.name, "where": case.where,
                    "args": shlex.split(case.sections.get("args", b"").decode()),
                    "input": base64.b64encode(case.sections.get("input", b"")).decode(),
                    "own": bool(case.files) or "env" in case.sections})
print(json.dumps(out))`;
  const run = spawnSync("python3", ["-c", script, path.join(topDir, "tests")], { maxBuffer: 1 << 28 });
  assert.equal(run.status, 0, run.stderr.toString());
  return JSON.parse(run.stdout.toString());
}

const FLAGS = {
  "--inline": "inline",
  "--simple": "simple",
  "--noremap": "noremap",
  "--debug": "debug",
  "--dump": "dump",
  "-d": "dump",
  "--verbose": "verbose",
  "--hidden-text": "hiddenText",
};

// A case's options for the package and the program's arguments for the same conversion
// on standard input, or null when the case needs more (files, folders, several inputs).
function mapCase(c) {
  if (c.own) return null;
  const options = {};
  const texts = [];
  const args = ["--nopict"];
  for (let i = 0; i < c.args.length; ++i) {
    const arg = c.args[i];
    if (arg === "{stdin}" || arg === "{input}" || arg === "-n" || arg === "--nopict") continue;
    if (arg === "-P" && c.args[i + 1] === "{personalities}") {
      ++i;
      continue;
    }
    if (FLAGS[arg]) {
      options[FLAGS[arg]] = true;
      args.push(arg);
      continue;
    }
    const builtin = arg.startsWith("--") ? arg.slice(2) : arg === "-t" ? c.args[i + 1] : null;
    if (personalities.includes(builtin) && !fs.existsSync(path.join(testPersonalities, builtin))) {
      if (options.to || texts.length > 0) return null;
      options.to = builtin;
      args.push(`--${builtin}`);
      if (arg === "-t") ++i;
      continue;
    }
    if (arg === "-t" && c.args[i + 1] && fs.existsSync(path.join(testPersonalities, c.args[i + 1]))) {
      const file = path.join(testPersonalities, c.args[++i]);
      texts.push(fs.readFileSync(file, "utf8"));
      args.push("-t", file);
      continue;
    }
    return null;
  }
  if (texts.length > 0) options.personality = texts;
  return { options, args };
}

test("the inputs of the case files, with their personalities and options", { skip: noProgram || (!which("python3") && "no python3 to read the case files") }, (t) => {
  let compared = 0;
  for (const c of cases()) {
    const mapped = mapCase(c);
    if (mapped === null) continue;
    const input = Buffer.from(c.input, "base64");
    const native = runProgram(mapped.args, input);
    const messages = [];
    let output;
    try {
      output = convertBytes(input, { ...mapped.options, onWarning: (text) => messages.push(text) });
    } catch (error) {
      // The one refusal of the package: a document that does not begin with {\rtf.
      assert.equal(error.status, 10, `${c.where}: ${error.message}`);
      assert.ok(native.messages.some((m) => m.includes("does not begin with {\\rtf")), `${c.where} threw`);
      continue;
    }
    ++compared;
    assert.equal(native.status, 0, `${c.where}: the program ends with ${native.status}`);
    assert.ok(Buffer.from(output).equals(native.stdout), `${c.where} (${c.name}): the outputs differ`);
    // With --verbose, --debug or --dump the program adds lines of its own to standard error.
    if (!mapped.options.verbose && !mapped.options.debug && !mapped.options.dump) {
      assert.deepEqual(messages, native.messages, `${c.where} (${c.name}): the messages differ`);
    }
  }
  t.diagnostic(`${compared} cases compared`);
  assert.ok(compared > 200, `only ${compared} cases compared`);
});

test("with pictures: the same links, and the same picture files, metafiles drawn as SVG", { skip: noProgram }, () => {
  let metafiles = 0;
  for (const file of documents()) {
    const bytes = fs.readFileSync(file);
    // latex makes PDFs of the SVGs with rsvg-convert, a program WebAssembly cannot start.
    for (const to of personalities.filter((p) => p !== "latex")) {
      const folder = fs.mkdtempSync(path.join(os.tmpdir(), "mivra-documents-"));
      const native = runProgram([`--${to}`], bytes, folder);
      const written = Object.fromEntries(fs.readdirSync(folder).sort().map((n) => [n, fs.readFileSync(path.join(folder, n))]));
      fs.rmSync(folder, { recursive: true });
      const received = {};
      const output = convertBytes(bytes, { to, pictures: (name, type, data) => (received[name] = Buffer.from(data)) });
      const where = `${path.basename(file)} --${to}`;
      assert.ok(Buffer.from(output).equals(native.stdout), `${where}: the outputs differ`);
      assert.deepEqual(Object.keys(received), Object.keys(written), `${where}: other pictures`);
      for (const name of Object.keys(written)) assert.ok(received[name].equals(written[name]), `${where}: ${name} differs`);
      metafiles += Object.keys(written).filter((n) => n.endsWith(".svg")).length;
    }
  }
  assert.ok(metafiles > 0, "no metafile was drawn");
});
