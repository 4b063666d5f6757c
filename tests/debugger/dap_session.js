// Drives `quarnel test --debug` with the debug-protocol client published for editors' adapters
// (@vscode/debugadapter-testsupport): a breakpoint in a touch handler, locals and a tracked object,
// steps, evaluation, setVariable, a break on an error in a scheduled function, then a disconnect
// after which the game runs to its end.
//   node dap_session.js PLAYER DEBUGGEE.lua NODE_MODULES
'use strict';
const assert = require('assert');
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');

const [player, debuggee, modules] = process.argv.slice(2);
const { DebugClient } = require(path.resolve(modules, '@vscode/debugadapter-testsupport'));
const file = fs.realpathSync(debuggee);
const lines = {};
fs.readFileSync(file, 'utf8').split('\n').forEach((text, i) => {
  const marker = /-- @(\w+)/.exec(text);
  if (marker) lines[marker[1]] = i + 1;
});

const game = spawn(player, ['test', '--no-java', '--debug', '127.0.0.1:0', '--debug-wait', file],
  { stdio: ['ignore', 'pipe', 'pipe'] });
let stdout = '', stderr = '';
game.stdout.on('data', (d) => { stdout += d; });
const exited = new Promise((resolve) => game.on('exit', (code, signal) => resolve({ code, signal })));
const listening = new Promise((resolve, reject) => {
  game.stderr.on('data', (d) => {
    stderr += d;
    const m = /debugger: listening on [^\s:]+:(\d+)/.exec(stderr);
    if (m) resolve(Number(m[1]));
  });
  game.on('exit', () => reject(new Error('the player ended before it listened:\n' + stderr)));
});
// The client runs without timeouts against a server: the whole session has one.
const deadline = setTimeout(() => {
  console.error('FAIL: the session took longer than 300 s\n' + stderr);
  game.kill('SIGKILL');
  process.exit(1);
}, 300000);

// Runs `action` (a request that lets the game go) and waits for the stop it leads to. The wait is
// set up first: the event may come in the same read as the response.
async function stoppedAt(dc, action, reason, line) {
  const stopped = dc.waitForEvent('stopped');
  await action();
  const event = await stopped;
  assert.strictEqual(event.body.reason, reason, JSON.stringify(event.body));
  const trace = await dc.stackTraceRequest({ threadId: event.body.threadId });
  const top = trace.body.stackFrames[0];
  assert.strictEqual(top.source && top.source.path, file, JSON.stringify(top));
  if (Array.isArray(line)) assert.ok(line.includes(top.line), `line ${top.line}, expected one of ${line}`);
  else assert.strictEqual(top.line, line, JSON.stringify(top));
  return { event, frames: trace.body.stackFrames, top };
}

async function variablesOf(dc, frameId, scopeName) {
  const scopes = await dc.scopesRequest({ frameId });
  const scope = scopes.body.scopes.find((s) => s.name === scopeName);
  assert.ok(scope, `no ${scopeName} scope`);
  const vars = await dc.variablesRequest({ variablesReference: scope.variablesReference });
  const byName = {};
  for (const v of vars.body.variables) byName[v.name] = v;
  return { byName, ref: scope.variablesReference };
}

async function main() {
  const port = await listening;
  const dc = new DebugClient('node', 'unused', 'quarnel');
  // Each wait of the client has its own limit, 5 s by default: too short on a loaded machine or under
  // emulation. The session's deadline above is what bounds the test.
  dc.defaultTimeout = 120000;
  if (process.env.DAP_TRACE) {
    // Every message the player sends, for finding where a session stalls.
    const dispatch = dc.dispatch.bind(dc);
    dc.dispatch = (body) => { console.error('<- ' + body.slice(0, 300)); dispatch(body); };
  }
  await dc.start(port);
  const initialized = dc.waitForEvent('initialized');
  const init = await dc.initializeRequest({ adapterID: 'quarnel', linesStartAt1: true, columnsStartAt1: true,
    pathFormat: 'path' });
  assert.ok(init.body.supportsConfigurationDoneRequest);
  await initialized;

  // One breakpoint on code, one on a blank line (moved to the next line with code), one past the end.
  const blank = lines.addPoints + 3; // the empty line after addPoints' end
  const set = await dc.setBreakpointsRequest({ source: { path: file },
    breakpoints: [{ line: lines.touch }, { line: blank }, { line: 10000 }] });
  const [onTouch, moved, past] = set.body.breakpoints;
  assert.ok(onTouch.verified && onTouch.line === lines.touch, JSON.stringify(onTouch));
  assert.ok(moved.verified && moved.line > blank, JSON.stringify(moved));
  assert.ok(!past.verified, JSON.stringify(past));
  // Only the handler's breakpoint stays.
  await dc.setBreakpointsRequest({ source: { path: file }, breakpoints: [{ line: lines.touch }] });
  await dc.setExceptionBreakpointsRequest({ filters: ['uncaught'] });
  // The handler's print reaches the client as output.
  const printed = dc.assertOutput('console', 'touched at ');
  // The touch handler stops at its breakpoint.
  let stop = await stoppedAt(dc, async () => {
    await dc.configurationDoneRequest();
    await dc.attachRequest({});
  }, 'breakpoint', lines.touch);
  // Called by the engine, the handler is named by where it is defined.
  const handlerName = `function ${path.basename(file)}:${lines.onTouch}`;
  assert.strictEqual(stop.frames[0].name, handlerName);
  let locals = await variablesOf(dc, stop.top.id, 'Locals');
  assert.strictEqual(locals.byName.event.value, '"began"');
  const upvalues = await variablesOf(dc, stop.top.id, 'Upvalues');
  assert.match(upvalues.byName.hero.value, /^Sprite \(alive\)$/);
  assert.match(upvalues.byName.released.value, /^Sprite \(released\)$/);
  assert.strictEqual(upvalues.byName.hero.type, 'Sprite');

  // The suspended coroutine is a thread with its stack, locals and evaluation in its frame.
  const threads = await dc.threadsRequest();
  assert.strictEqual(threads.body.threads.length, 2, JSON.stringify(threads.body));
  const coroutine = threads.body.threads[1].id;
  const coTrace = await dc.stackTraceRequest({ threadId: coroutine });
  const coFrame = coTrace.body.stackFrames.find((f) => f.source && f.source.path === file);
  assert.ok(coFrame && coFrame.line === lines.yield, JSON.stringify(coTrace.body));
  const coLocals = await variablesOf(dc, coFrame.id, 'Locals');
  assert.strictEqual(coLocals.byName.waiting.value, '"the courier is waiting"');
  const label = await dc.evaluateRequest({ expression: 'label', frameId: coFrame.id, context: 'hover' });
  assert.strictEqual(label.body.result, '"the courier"');

  // Step over to the call, into addPoints, then out again.
  stop = await stoppedAt(dc, () => dc.nextRequest({ threadId: 1 }), 'step', lines.call);
  locals = await variablesOf(dc, stop.top.id, 'Locals');
  assert.strictEqual(locals.byName.who.value, 'Sprite (alive)');
  stop = await stoppedAt(dc, () => dc.stepInRequest({ threadId: 1 }), 'step', lines.addPoints);
  assert.strictEqual(stop.frames[0].name, 'addPoints');
  assert.strictEqual(stop.frames[1].name, handlerName);
  // Evaluation in the frame: its parameters, and an error that the game never sees.
  const sum = await dc.evaluateRequest({ expression: 'score + points', frameId: stop.top.id, context: 'watch' });
  assert.strictEqual(sum.body.result, '10');
  await assert.rejects(dc.evaluateRequest({ expression: 'nothing.here', frameId: stop.top.id, context: 'repl' }),
    /attempt to index/);
  stop = await stoppedAt(dc, () => dc.stepOutRequest({ threadId: 1 }), 'step', [lines.call, lines.call + 1]);
  assert.strictEqual(stop.frames[0].name, handlerName);
  stop = await stoppedAt(dc, () => dc.nextRequest({ threadId: 1 }), 'step', [lines.call + 1, lines.after]);
  if (stop.top.line !== lines.after)
    stop = await stoppedAt(dc, () => dc.nextRequest({ threadId: 1 }), 'step', lines.after);
  // setVariable: the handler stores what the client set.
  locals = await variablesOf(dc, stop.top.id, 'Locals');
  assert.strictEqual(locals.byName.total.value, '10');
  const changed = await dc.setVariableRequest({ variablesReference: locals.ref, name: 'total', value: '40 + 2' });
  assert.strictEqual(changed.body.value, '42');

  await dc.setBreakpointsRequest({ source: { path: file }, breakpoints: [] });
  // The scheduled function's error stops the game where it was raised.
  stop = await stoppedAt(dc, () => dc.continueRequest({ threadId: 1 }), 'exception', lines.error);
  await printed;
  assert.match(stop.event.body.text, /the engine stalled: out of fuel/);
  locals = await variablesOf(dc, stop.top.id, 'Locals');
  assert.strictEqual(locals.byName.reason.value, '"out of fuel"');
  const score = await dc.evaluateRequest({ expression: 'gameScore', frameId: stop.top.id, context: 'repl' });
  assert.strictEqual(score.body.result, '42');
  // A large table expands lazily, a page at a time.
  const big = await dc.evaluateRequest({ expression: 'bigList', frameId: stop.top.id, context: 'watch' });
  assert.strictEqual(big.body.indexedVariables, 1000, JSON.stringify(big.body));
  const page = await dc.variablesRequest({ variablesReference: big.body.variablesReference, filter: 'indexed',
    start: 500, count: 3 });
  assert.deepStrictEqual(page.body.variables.map((v) => `${v.name}=${v.value}`),
    ['[501]=251001', '[502]=252004', '[503]=253009']);
  const named = await dc.variablesRequest({ variablesReference: big.body.variablesReference, filter: 'named' });
  assert.deepStrictEqual(named.body.variables.map((v) => `${v.name}=${v.value}`), ['name="squares"']);
  const info = await dc.exceptionInfoRequest({ threadId: 1 });
  assert.match(info.body.description, /out of fuel/);
  await dc.continueRequest({ threadId: 1 });

  // The client goes; the game runs to its end.
  await dc.disconnectRequest({});
  await dc.stop();
  const end = await exited;
  assert.strictEqual(end.code, 0, stdout + stderr);
  assert.match(stdout, /3 passed, 0 failed/);
  assert.match(stderr + stdout, /debugger: the client (detached|disconnected); the game goes on/);
}

main().then(() => {
  clearTimeout(deadline);
  console.log('debug session: ok');
}, (error) => {
  clearTimeout(deadline);
  console.error('FAIL: ' + (error && error.stack || error) + '\n--- player stdout\n' + stdout + '\n--- player stderr\n' + stderr);
  game.kill('SIGKILL');
  process.exit(1);
});
