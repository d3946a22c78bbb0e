#!/usr/bin/env node
// Kanvo's generate script: asks the generation server named in the
// configuration for one image from a prompt and writes it as a PNG file,
// whatever image format the server is set to send.
//
//   kanvo-txt2img.mjs --config <file> <output.png> --prompt <text>
//
// Exit status 0 only once the PNG is in place. Any failure leaves an existing
// output file untouched, prints one line on stderr and exits 1 (2 for a bad
// command line).
import { rename, rm, writeFile } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { serverSaid, shorten } from './txt2img/error-text.mjs';
import { Failure, Timeout, connectionFailure, postJson } from './txt2img/http-post.mjs';
import { imageBytes, toPng } from './txt2img/png-image.mjs';
import { readConfig } from './txt2img/settings.mjs';

const USAGE = 'usage: kanvo-txt2img.mjs --config <file> <output.png> --prompt <text>';

function parseArguments(args) {
  // The prompt is always the fifth argument, so it may itself look like an option.
  if (args.length !== 5 || args[0] !== '--config' || args[3] !== '--prompt' || !args[1] || !args[2]) {
    throw new Failure(USAGE, 2);
  }
  return { configPath: args[1], outputPath: args[2], prompt: args[4] };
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

/** The one line for an answer that is not a success. */
function refusal(reply, url, name, configPath) {
  const { status } = reply;
  const said = serverSaid(reply.body.toString('utf8'));
  const phrase = http.STATUS_CODES[status] ?? 'an unknown status';
  if (status === 401) {
    const what = `HTTP 401${said?.said ? `: ${said.said}` : ''}`;
    return url.username
      ? `the generation server at ${name} refused the user name and password in sd_url (${what})`
      : `the generation server at ${name} wants a user name and password (${what}); ` +
          'give them in sd_url as http://user:password@host:port';
  }
  if (said?.refused) return `the generation server at ${name} refused ${said.refused} (HTTP ${status})`;
  if (status === 404 && (!said || said.said === 'Not Found')) {
    return `the generation server at ${name} has no ${url.pathname} (HTTP 404); start it with --api`;
  }
  if (status >= 300 && status < 400 && reply.headers.location) {
    return `the generation server at ${name} redirects to ${reply.headers.location} (HTTP ${status}); put that address in sd_url`;
  }
  if (!said) return `the generation server at ${name} answered HTTP ${status} (${phrase}) without saying why`;
  const hint = /\bsampler\b/i.test(said.said) ? ` (sampler_name in ${configPath})` : '';
  return `the generation server at ${name} answered HTTP ${status}: ${shorten(said.said)}${hint}`;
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
    // No interrupt: the progress API does not say whose job is running, so
    // stopping "the" job could stop another client's. The server finishes ours.
    if (e instanceof Timeout) {
      throw new Failure(
        `no image from the generation server at ${name} within ${config.timeout_s} s (timeout_s in ${configPath}); ` +
          'it may still be working on it',
      );
    }
    throw new Failure(connectionFailure(name, e, e.answerStarted));
  }
  if (reply.status < 200 || reply.status > 299) throw new Failure(refusal(reply, url, name, configPath));

  let answer;
  try {
    answer = JSON.parse(reply.body.toString('utf8'));
  } catch {
    const text = shorten(reply.body.toString('utf8'), 80);
    throw new Failure(
      text
        ? `the generation server at ${name} did not answer with JSON: ${text}`
        : `the generation server at ${name} answered HTTP ${reply.status} with nothing in it`,
    );
  }
  // The first image is the one asked for; extensions may append more.
  const encoded = answer?.images?.[0];
  const bytes = typeof encoded === 'string' ? imageBytes(encoded) : Buffer.alloc(0);
  if (bytes.length === 0) throw new Failure(`the generation server at ${name} answered without an image`);
  return toPng(bytes, name);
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
  process.stderr.write(`kanvo-txt2img: ${shorten(message, 1000)}\n`);
  process.exitCode = e instanceof Failure ? e.exitCode : 1;
}
