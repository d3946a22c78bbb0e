#!/usr/bin/env node
// Kanvo's generate script: asks the generation server named in the
// configuration for one image from a prompt and writes it as a PNG file.
//
//   kanvo-txt2img.mjs --config <file> <output.png> --prompt <text>
//
// Exit status 0 only once the PNG is in place. Any failure leaves an existing
// output file untouched, prints one line on stderr and exits 1 (2 for a bad
// command line).
import { readFile, rename, rm, writeFile } from 'node:fs/promises';
import http from 'node:http';
import https from 'node:https';
import path from 'node:path';

const USAGE = 'usage: kanvo-txt2img.mjs --config <file> <output.png> --prompt <text>';
const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
// Telling the server to stop after a time-out must not hold the exit up long.
const INTERRUPT_TIMEOUT_MS = 1000;

class Failure extends Error {
  constructor(message, exitCode = 1) {
    super(message);
    this.exitCode = exitCode;
  }
}

function parseArguments(args) {
  // The prompt is always the fifth argument, so it may itself look like an option.
  if (args.length !== 5 || args[0] !== '--config' || args[3] !== '--prompt' || !args[1] || !args[2]) {
    throw new Failure(USAGE, 2);
  }
  return { configPath: args[1], outputPath: args[2], prompt: args[4] };
}

// ---------------------------------------------------------------- configuration

const isString = (v) => typeof v === 'string';
const isPositiveInteger = (v) => Number.isInteger(v) && v > 0;

const SETTINGS = {
  sd_url: { fallback: 'http://127.0.0.1:51544', valid: isString, rule: 'a string' },
  steps: { fallback: 20, valid: isPositiveInteger, rule: 'a positive integer' },
  width: { fallback: 512, valid: isPositiveInteger, rule: 'a positive integer' },
  height: { fallback: 512, valid: isPositiveInteger, rule: 'a positive integer' },
  cfg_scale: { fallback: 7.0, valid: Number.isFinite, rule: 'a number' },
  sampler_name: { fallback: 'Euler a', valid: isString, rule: 'a string' },
  seed: { fallback: -1, valid: (v) => Number.isInteger(v) && v >= -1, rule: 'an integer, -1 for a random seed' },
  negative_prompt: { fallback: '', valid: isString, rule: 'a string' },
  timeout_s: { fallback: 300, valid: (v) => Number.isFinite(v) && v > 0, rule: 'a positive number of seconds' },
};

async function loadTomlParser() {
  try {
    return (await import('smol-toml')).parse;
  } catch (e) {
    if (e.code !== 'ERR_MODULE_NOT_FOUND') throw e;
    throw new Failure('the TOML package smol-toml is not installed; run "npm ci" in Kanvo\'s folder');
  }
}

function describe(value) {
  return typeof value === 'string' ? JSON.stringify(value) : String(value);
}

async function readConfig(configPath) {
  let text;
  try {
    text = await readFile(configPath, 'utf8');
  } catch (e) {
    throw new Failure(`cannot read the configuration ${configPath}: ${e.message}`);
  }
  const parseToml = await loadTomlParser();
  let table;
  try {
    table = parseToml(text);
  } catch (e) {
    if (typeof e.line !== 'number') throw e;
    const reason = e.message.split('\n')[0].replace(/^Invalid TOML document: /, '');
    throw new Failure(`malformed configuration ${configPath}:${e.line}:${e.column}: ${reason}`);
  }

  const config = {};
  for (const key of Object.keys(table)) {
    if (!(key in SETTINGS)) throw new Failure(`configuration ${configPath}: unknown setting "${key}"`);
  }
  for (const [key, setting] of Object.entries(SETTINGS)) {
    const value = table[key] ?? setting.fallback;
    if (!setting.valid(value)) {
      throw new Failure(`configuration ${configPath}: ${key} must be ${setting.rule}, not ${describe(value)}`);
    }
    config[key] = value;
  }
  return config;
}

// ---------------------------------------------------------------- server

/** The server's base address for messages: no user name or password in them. */
function serverName(sdUrl) {
  const url = new URL(sdUrl);
  return `${url.protocol}//${url.host}`;
}

function endpoint(config, configPath, apiPath) {
  // Paths are appended to sd_url as text, the way the app forms its own requests.
  let url;
  try {
    url = new URL(config.sd_url + apiPath);
  } catch {
    throw new Failure(`configuration ${configPath}: sd_url "${config.sd_url}" is not an address`);
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') {
    throw new Failure(`configuration ${configPath}: sd_url "${config.sd_url}" is not an http:// or https:// address`);
  }
  return url;
}

class Timeout extends Error {}

/** POSTs a JSON body; resolves with { status, text } or rejects with Timeout or a network error. */
function postJson(url, body, timeoutMs) {
  const client = url.protocol === 'https:' ? https : http;
  const payload = Buffer.from(JSON.stringify(body), 'utf8');
  return new Promise((resolve, reject) => {
    // The URL carries any user name and password; node sends them as HTTP Basic auth.
    const request = client.request(url, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'Content-Length': payload.length },
    });
    // Rejects first, so a reply cut off mid-body by the time-out still reads as one.
    const timer = setTimeout(() => {
      reject(new Timeout());
      request.destroy();
    }, timeoutMs);
    request.on('response', (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => {
        clearTimeout(timer);
        resolve({ status: response.statusCode, text: Buffer.concat(chunks).toString('utf8') });
      });
      response.on('error', (e) => {
        clearTimeout(timer);
        reject(e);
      });
    });
    request.on('error', (e) => {
      clearTimeout(timer);
      reject(e);
    });
    request.end(payload);
  });
}

function oneLine(text, limit = 300) {
  const flat = text.replace(/\s+/g, ' ').trim();
  return flat.length > limit ? `${flat.slice(0, limit)}…` : flat;
}

function errorDetail(text) {
  try {
    const body = JSON.parse(text);
    const detail = body?.detail ?? body?.error;
    if (typeof detail === 'string') return oneLine(detail);
    if (detail !== undefined) return oneLine(JSON.stringify(detail));
  } catch {
    // not JSON: show the text itself
  }
  return oneLine(text) || 'no detail given';
}

async function requestImage(config, configPath, prompt) {
  const url = endpoint(config, configPath, '/sdapi/v1/txt2img');
  const name = serverName(config.sd_url);
  const body = {
    prompt,
    negative_prompt: config.negative_prompt,
    seed: config.seed,
    steps: config.steps,
    cfg_scale: config.cfg_scale,
    width: config.width,
    height: config.height,
    sampler_name: config.sampler_name,
    batch_size: 1,
    n_iter: 1,
    send_images: true,
    save_images: false,
  };

  let reply;
  try {
    reply = await postJson(url, body, config.timeout_s * 1000);
  } catch (e) {
    if (e instanceof Timeout) {
      // Free the server for the next request; its answer no longer matters.
      await postJson(endpoint(config, configPath, '/sdapi/v1/interrupt'), {}, INTERRUPT_TIMEOUT_MS).catch(() => {});
      throw new Failure(`no image from the generation server at ${name} within ${config.timeout_s} s (timeout_s in ${configPath})`);
    }
    if (e.code === 'ECONNREFUSED') throw new Failure(`no generation server at ${name}`);
    if (e.code === 'ENOTFOUND') throw new Failure(`cannot find the host of the generation server ${name}`);
    throw new Failure(`lost the connection to the generation server at ${name}: ${e.code ?? e.message}`);
  }

  if (reply.status === 401) {
    throw new Failure(
      `the generation server at ${name} wants a user name and password (HTTP 401); ` +
        'give them in sd_url as http://user:password@host:port',
    );
  }
  if (reply.status < 200 || reply.status > 299) {
    throw new Failure(`the generation server at ${name} answered HTTP ${reply.status}: ${errorDetail(reply.text)}`);
  }

  let answer;
  try {
    answer = JSON.parse(reply.text);
  } catch {
    throw new Failure(`the generation server at ${name} did not answer with JSON: ${oneLine(reply.text, 80)}`);
  }
  const encoded = answer?.images?.[0];
  if (typeof encoded !== 'string' || encoded === '') {
    throw new Failure(`the generation server at ${name} answered without an image`);
  }
  const png = Buffer.from(encoded, 'base64');
  if (!png.subarray(0, PNG_SIGNATURE.length).equals(PNG_SIGNATURE)) {
    throw new Failure(`the generation server at ${name} sent an image that is not a PNG`);
  }
  return png;
}

// ---------------------------------------------------------------- output

/** Readers of the output path see the old file or the whole new one, never a part. */
async function writeAtomically(outputPath, bytes) {
  const temporary = path.join(path.dirname(outputPath), `.${path.basename(outputPath)}.${process.pid}.tmp`);
  try {
    await writeFile(temporary, bytes);
    await rename(temporary, outputPath);
  } catch (e) {
    await rm(temporary, { force: true });
    throw new Failure(`cannot write ${outputPath}: ${e.message}`);
  }
}

async function main(args) {
  const { configPath, outputPath, prompt } = parseArguments(args);
  const config = await readConfig(configPath);
  const png = await requestImage(config, configPath, prompt);
  await writeAtomically(outputPath, png);
  process.stdout.write(`kanvo-txt2img: wrote ${outputPath}\n`);
}

try {
  await main(process.argv.slice(2));
} catch (e) {
  const message = e instanceof Failure ? e.message : `unexpected error: ${e.message}`;
  process.stderr.write(`kanvo-txt2img: ${oneLine(message, 1000)}\n`);
  process.exitCode = e instanceof Failure ? e.exitCode : 1;
}
