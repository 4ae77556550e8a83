// The command for Node (bin/mivra.js) behaves as the native program: the same output,
// messages, exit status and files for the same command line.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";

import { jsDir, noProgram, program, sample, topDir } from "./helpers.js";

const command = path.join(jsDir, "bin", "mivra.js");
const table = path.join(topDir, "tests", "documents", "striprtf-simple_table.rtf");

// Bytes as their length and digest, which a failed comparison shows briefly.
const digest = (bytes) => `${bytes.length} bytes, sha256 ${createHash("sha256").update(bytes).digest("hex").slice(0, 16)}`;

// Every file under folder, with its bytes' digest.
function files(folder, prefix = "") {
  const found = {};
  for (const entry of fs.readdirSync(folder, { withFileTypes: true }).sort((a, b) => a.name.localeCompare(b.name))) {
    const name = path.join(prefix, entry.name);
    if (entry.isDirectory()) Object.assign(found, files(path.join(folder, entry.name), name));
    else found[name] = digest(fs.readFileSync(path.join(folder, entry.name)));
  }
  return found;
}

function run(argv, args, input) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "mivra-cli-"));
  fs.mkdirSync(path.join(folder, "out"));
  const env = { ...process.env };
  delete env.MIVRA_SEARCH_PATH;
  delete env.DJDIR;
  const result = spawnSync(argv[0], [...argv.slice(1), ...args], { cwd: folder, input, env });
  const seen = { status: result.status, stdout: digest(result.stdout), stderr: result.stderr.toString(), files: files(folder) };
  fs.rmSync(folder, { recursive: true });
  return seen;
}

test("npx mivra: the program's output, messages, status and files", { skip: noProgram }, () => {
  const runs = [
    [[sample], null],
    [["--md", "-"], fs.readFileSync(sample)],
    [["--latex", "-o", "report.tex", sample], null],
    [["--picture-prefix", "pictures/", "--text", "-o", "out/report.txt", sample], null],
    [["-j", "2", "--output-dir", "out", sample, table], null],
    [["--html", "--dump", table], null],
    [["no-such-document"], null],
    [["--helpp"], null],
    [["--help"], null],
  ];
  for (const [args, input] of runs) {
    const native = run([program], args, input ?? "");
    const node = run([process.execPath, command], args, input ?? "");
    assert.deepEqual(node, native, `mivra ${args.join(" ")}`);
  }
});

test("npx mivra --version names the package's data folder", () => {
  const result = spawnSync(process.execPath, [command, "--version"]);
  assert.equal(result.status, 0);
  assert.match(result.stderr.toString(), /search path is: .*\/share\/mivra\/outputs\/\n$/);
  assert.ok(fs.existsSync(path.join(jsDir, "share", "mivra", "outputs", "html")));
});
