#!/usr/bin/env node
// The last part of `make bench`: every headline figure of the run in one table (bench/lib/figures.mjs).
import { renderFigures } from './lib/figures.mjs';

process.stdout.write(`${renderFigures()}\n`);
