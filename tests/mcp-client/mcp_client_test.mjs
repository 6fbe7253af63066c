// mcp_client_test.mjs - drives a running postlark's /mcp with the official MCP TypeScript SDK client.
//
// Usage: node mcp_client_test.mjs <path to the postlark executable>
// Starts postlark with its XDG folders in a temporary folder and the HTTP API enabled, then connects,
// pings, lists the tools, calls the reading tools, ends the session and checks that the old session id is refused.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const expectedTools = [
  'list_messages', 'get_message', 'get_latest_message', 'search_messages', 'get_raw_message',
  'get_attachment', 'extract_links', 'wait_for_message', 'mark_read', 'delete_messages', 'send_message',
  'list_tags', 'set_tags', 'add_tags', 'remove_tags', 'check_message', 'server_status',
];

/// Whether 127.0.0.1:port can be bound now.
function bindable(port) {
  return new Promise((resolve) => {
    const server = createServer();
    server.once('error', () => resolve(false));
    server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
  });
}

/// A loopback port that was free a moment ago, below the range the system gives outgoing connections:
/// a port from that range can become some client's local port (tests running beside this one connect
/// a lot) before postlark binds it.
async function freePort() {
  let firstEphemeral = 32768;
  try {
    firstEphemeral = Number(readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/)[0]);
  } catch {}
  for (let attempt = 0; firstEphemeral > 10001 && attempt < 100; ++attempt) {
    const port = 10000 + Math.floor(Math.random() * (firstEphemeral - 10000));
    if (await bindable(port)) return port;
  }
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/// Resolves once postlark logs that the HTTP API listens; rejects when it exits or takes too long.
function waitForAPI(child) {
  return new Promise((resolve, reject) => {
    let log = '';
    const timer = setTimeout(() => reject(new Error(`postlark did not start the API:\n${log}`)), 30000);
    child.stderr.on('data', (chunk) => {
      log += chunk;
      if (log.includes('HTTP API listening on')) {
        clearTimeout(timer);
        resolve();
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`postlark exited with ${code}:\n${log}`));
    });
  });
}

async function main() {
  const executable = process.argv[2];
  assert.ok(executable, 'usage: node mcp_client_test.mjs <postlark executable>');

  const root = mkdtempSync(join(tmpdir(), 'postlark-mcp-client-'));
  const [smtpPort, apiPort] = [await freePort(), await freePort()];
  const env = { ...process.env };
  // Headless, as under CI: with a display postlark opens its window and logs no listener lines,
  // which this test waits for.
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  env.QT_QPA_PLATFORM = 'offscreen';
  for (const name of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME']) {
    env[name] = join(root, name);
    mkdirSync(env[name], { recursive: true });
  }
  const settings = join(env.XDG_CONFIG_HOME, 'org.postlark.Postlark');
  mkdirSync(settings, { recursive: true });
  writeFileSync(join(settings, 'defaults.json'), JSON.stringify({
    'Postlark.Port': smtpPort,
    'Postlark.AutoStart': true,
    'Postlark.APIEnabled': true,
    'Postlark.APIPort': apiPort,
  }));

  const child = spawn(executable, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  try {
    await waitForAPI(child);
    const url = new URL(`http://127.0.0.1:${apiPort}/mcp`);

    // Every DELETE status the client receives, to see the session really end with 204.
    const deleteStatuses = [];
    const recordingFetch = async (input, init) => {
      const response = await fetch(input, init);
      if (init?.method === 'DELETE') deleteStatuses.push(response.status);
      return response;
    };
    const transport = new StreamableHTTPClientTransport(url, { fetch: recordingFetch });
    const client = new Client({ name: 'postlark-test-client', version: '1.0.0' });

    await client.connect(transport);
    assert.equal(transport.protocolVersion, '2025-06-18', 'negotiated protocol version');
    assert.deepEqual(client.getServerVersion(), { name: 'postlark', title: 'Postlark', version: '1.0' });
    assert.match(client.getInstructions(), /^Postlark is a local SMTP capture app/);
    const sessionId = transport.sessionId;
    assert.match(sessionId, /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);

    assert.deepEqual(await client.ping(), {});

    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((tool) => tool.name), expectedTools);

    // One call per reading tool on the empty store, answers exact.
    const noMessage = (id) => `No message with id "${id}". Ids come from list_messages, search_messages or ` +
      'wait_for_message; "latest" resolves to the newest captured message.';
    const calls = [
      ['list_messages', {}, false, '{"mailboxes":[],"messages":[],"returned":0,"start":0,"total":0}'],
      ['search_messages', { query: '  from:nobody ', limit: 1e300 }, false,
        '{"messages":[],"query":"  from:nobody ","returned":0,"start":0,"total":0}'],
      ['get_message', { id: 'latest' }, true, noMessage('latest')],
      ['get_latest_message', { mailbox: 'inbox' }, false,
        '{"found":false,"note":"No messages have been captured in mailbox \\"inbox\\" yet. Use wait_for_message ' +
        'to block until one arrives."}'],
      ['get_raw_message', { id: '' }, true, 'get_raw_message needs an "id": a message UUID, or "latest".'],
      ['get_attachment', { id: 'LATEST', attachment: 'a.pdf' }, true, noMessage('LATEST')],
      ['extract_links', { id: '' }, true, noMessage('')],
      ['server_status', {}, false, JSON.stringify({
        api_port: apiPort, mailboxes: [], messages: 0, smtp_port: smtpPort, smtp_running: true,
        store_path: join(env.XDG_DATA_HOME, 'org.postlark.Postlark'), unread: 0, version: '1.0', waiting_calls: 0,
      })],
    ];
    for (const [name, args, isError, text] of calls) {
      const result = await client.callTool({ name, arguments: args });
      assert.deepEqual(result, { content: [{ type: 'text', text }], isError }, name);
    }

    await transport.terminateSession();
    assert.deepEqual(deleteStatuses, [204]);
    assert.equal(transport.sessionId, undefined);

    const stale = await fetch(url, {
      method: 'POST',
      headers: {
        'content-type': 'application/json',
        accept: 'application/json, text/event-stream',
        'mcp-session-id': sessionId,
      },
      body: JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'ping' }),
    });
    assert.equal(stale.status, 404);
    assert.equal(await stale.text(), 'Unknown or expired Mcp-Session-Id. Send a new initialize request.');

    await client.close();
    await callChangingTools(url);
    console.log('MCP client test passed');
  } finally {
    child.kill('SIGTERM');
    rmSync(root, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});

/// The text of a tool call's single content item, after checking its error flag.
async function toolText(client, name, args, isError = false) {
  const result = await client.callTool({ name, arguments: args });
  assert.equal(result.isError, isError, `${name}: ${JSON.stringify(result.content)}`);
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, 'text');
  return result.content[0].text;
}

/// One call of each tool that waits for, injects, changes, tags or checks mail, in a session of its own.
async function callChangingTools(url) {
  const client = new Client({ name: 'postlark-test-client', version: '1.0.0' });
  await client.connect(new StreamableHTTPClientTransport(url));

  const sent = JSON.parse(await toolText(client, 'send_message', {
    to: 'rcpt@example.com', subject: 'Client hello', text: 'Hello from the client.', tags: 'Alpha, beta',
  }));
  assert.equal(sent.stored, true);
  assert.equal(sent.message.subject, 'Client hello');
  assert.deepEqual(sent.message.tags, ['Alpha', 'beta']);
  const id = sent.message.id;
  assert.match(id, /^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$/);

  const waited = JSON.parse(await toolText(client, 'wait_for_message', {
    query: 'subject:"Client hello"', timeout_seconds: 5,
  }));
  assert.equal(waited.matched, true);
  assert.equal(waited.message.id, id);

  assert.equal(await toolText(client, 'list_tags', {}),
    '{"tags":[{"messages":1,"tag":"Alpha"},{"messages":1,"tag":"beta"}],"total":2}');
  assert.equal(await toolText(client, 'add_tags', { ids: [id], tags: ['gamma'] }),
    '{"added":["gamma"],"matched":1,"updated":1}');
  assert.equal(await toolText(client, 'remove_tags', { ids: [id], tags: 'ALPHA' }),
    '{"matched":1,"removed":["ALPHA"],"updated":1}');
  assert.equal(await toolText(client, 'set_tags', { ids: [id, id], tags: [] }),
    '{"matched":2,"tags":[],"updated":2}');
  assert.equal(await toolText(client, 'mark_read', {}, true),
    'mark_read needs "ids", a "query", or "all": true. Refusing to act on every message without being asked '
    + 'to explicitly.');
  assert.equal(await toolText(client, 'mark_read', { query: 'subject:"Client hello"' }),
    '{"matched":1,"read":true,"updated":1}');

  const checked = JSON.parse(await toolText(client, 'check_message', { id: id.toLowerCase() }));
  assert.equal(checked.id, id);
  assert.equal(checked.subject, 'Client hello');
  assert.ok(Number.isInteger(checked.score));
  assert.ok(Array.isArray(checked.checks) && Array.isArray(checked.broken_links));

  assert.equal(await toolText(client, 'delete_messages', { ids: [id] }), '{"deleted":1,"matched":1}');
  assert.equal(await toolText(client, 'delete_messages', { ids: [id] }, true),
    `No message with id ${id} \u2014 it may already have been deleted.`);
  const timedOut = JSON.parse(await toolText(client, 'wait_for_message', { timeout_seconds: '0' }));
  delete timedOut.waited_seconds;
  assert.deepEqual(timedOut, { matched: false, note: 'No message arrived within 0 seconds.', timeout_seconds: 0 });

  await client.close();
}
