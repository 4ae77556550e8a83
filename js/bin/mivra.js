#!/usr/bin/env node
// The mivra program for Node: the same options, files and exit statuses as the native
// program (mivra --help), with the library compiled to WebAssembly.
import { createRequire } from "node:module";

createRequire(import.meta.url)("../dist/mivra-cli.cjs");
