// Drives a page in headless Chromium over the DevTools protocol (on
// --remote-debugging-pipe: NUL-terminated JSON on fds 3 and 4), streams its
// console output, log entries and exceptions, polls its status element and
// takes a screenshot. Prints one JSON report on standard output, also when
// the timeout passes first ("timedOut": true, with what the page showed
// until then).
//
// node drive_page.js --page P [--screenshot OUT.png]
//   [--width W --height H] [--until-frames N | --until-status TEXT]
//   [--resize WxH[@SCALE]] [--press KEY ...] [--hold KEY:SECONDS ...] [--eval EXPRESSION ...]
//   [--timeout SECONDS]
//   [--before-load SCRIPT] [--profile DIR] [--also-page P ...]
//   [--renderer swiftshader | llvmpipe]
//
// --until-frames gives up at the first exception or a status after which
// the page draws nothing ("Error", "Damaged", "No game");
// --until-status waits for its text whatever came before. Once the
// condition holds on the page, the window is resized (to a size in
// CSS pixels at a device-pixel ratio) and the keys are pressed, each followed
// by a few frames; then each held key goes down, repeats as a keyboard's
// auto-repeat does (sent without waiting, so they queue behind slow frames),
// comes up after its seconds and is followed by a few frames ("holds" gives
// the frames drawn by each release). The expressions are evaluated then; their values are the
// report's "evals". The --before-load script runs in the page before any of
// its own. --profile keeps the browser's profile (its storage) in DIR for
// the next run; without it each run has a fresh one. Each --also-page opens
// in a tab of its own in the same browser at the same time (with the
// --before-load script too); --until-frames then waits for every tab, and
// their console lines and exceptions join the report (a line says its
// "tab": 1 for the first of them). Console lines carry
// the page's time of the call ("time", ms since the epoch);
// "longestAnswerMs" is the longest the page took to answer one of the
// driver's evaluations once it had drawn a frame: how long it stopped
// responding.
//
// SwiftShader (the default) is Chromium's own software GL and needs nothing
// from the machine; llvmpipe is Mesa's, the one a native program gets with
// no GPU, reached through ANGLE's GL ES backend over the system's EGL.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { pathToFileURL } = require('url');

const POLL_MS = 250;
// The page's statuses after which it draws no frame (web/shell.html).
const FINAL_STATUSES = ['Error', 'Damaged', 'No game'];
// The browser's own close writes its storage to the profile: on a busy
// machine it takes seconds.
const CLOSE_GRACE_MS = 20000;
// Frames drawn after a resize or a key press before the page is looked at again.
const FRAMES_AFTER_ACTION = 2;
// Windows virtual key codes of the keys --press knows (the browser's keyCode).
const KEY_CODES = { F1: 112, F5: 116, F11: 122, F12: 123, Escape: 27, Enter: 13, Space: 32, W: 87 };
// A keyboard's auto-repeat: one repeat every this many milliseconds.
const REPEAT_MS = 40;
// Frames drawn after a held key's release before the page is looked at again.
const FRAMES_AFTER_HOLD = 6;
const RENDERER_FLAGS = {
  swiftshader: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
  llvmpipe: ['--use-angle=gl-egl', '--ignore-gpu-blocklist'],
};

function parseArgs(argv) {
  const o = { width: 1280, height: 720, untilFrames: 0, untilStatus: '', timeout: 120, screenshot: '', page: '',
              resize: null, presses: [], holds: [], evals: [], renderer: 'swiftshader', beforeLoad: '', profile: '',
              alsoPages: [] };
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i], value = argv[i + 1];
    if (key === '--page') o.page = value;
    else if (key === '--screenshot') o.screenshot = value;
    else if (key === '--resize') {
      const m = /^(\d+)x(\d+)(?:@(\d+(?:\.\d+)?))?$/.exec(value || '');
      if (!m) throw new Error('--resize needs WxH or WxH@SCALE');
      o.resize = { width: Number(m[1]), height: Number(m[2]), scale: m[3] ? Number(m[3]) : 1 };
    } else if (key === '--press') {
      if (!(value in KEY_CODES)) throw new Error('unknown key ' + value);
      o.presses.push(value);
    } else if (key === '--hold') {
      const m = /^(\w+):(\d+(?:\.\d+)?)$/.exec(value || '');
      if (!m || !(m[1] in KEY_CODES)) throw new Error('--hold needs KEY:SECONDS with a known key');
      o.holds.push({ name: m[1], seconds: Number(m[2]) });
    } else if (key === '--eval') o.evals.push(value);
    else if (key === '--before-load') o.beforeLoad = value;
    else if (key === '--profile') o.profile = value;
    else if (key === '--also-page') o.alsoPages.push(value);
    else if (key === '--width') o.width = Number(value);
    else if (key === '--height') o.height = Number(value);
    else if (key === '--until-frames') o.untilFrames = Number(value);
    else if (key === '--until-status') o.untilStatus = value;
    else if (key === '--timeout') o.timeout = Number(value);
    else if (key === '--renderer') {
      if (!(value in RENDERER_FLAGS)) throw new Error('unknown renderer ' + value);
      o.renderer = value;
    }
    else throw new Error('unknown option ' + key);
  }
  if (!o.page) throw new Error('--page is required');
  return o;
}

class Browser {
  constructor(width, height, renderer, profile) {
    this.keepProfile = profile !== '';
    this.profile = this.keepProfile ? profile : fs.mkdtempSync(path.join(os.tmpdir(), 'qel-chromium-'));
    this.child = spawn('chromium', [
      '--headless=new', '--no-sandbox', ...RENDERER_FLAGS[renderer], '--remote-debugging-pipe', '--no-first-run',
      '--no-default-browser-check', '--mute-audio', '--autoplay-policy=no-user-gesture-required',
      '--user-data-dir=' + this.profile,
      `--window-size=${width},${height}`, 'about:blank',
    ], { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.buffer = Buffer.alloc(0);
    this.child.stdio[4].on('data', (chunk) => this.receive(chunk));
  }

  receive(chunk) {
    this.buffer = Buffer.concat([this.buffer, chunk]);
    for (let end = this.buffer.indexOf(0); end >= 0; end = this.buffer.indexOf(0)) {
      const message = JSON.parse(this.buffer.subarray(0, end).toString('utf8'));
      this.buffer = this.buffer.subarray(end + 1);
      if (message.id !== undefined && this.pending.has(message.id)) {
        const { resolve, reject } = this.pending.get(message.id);
        this.pending.delete(message.id);
        if (message.error) reject(new Error(message.error.message));
        else resolve(message.result);
      } else if (message.method) {
        for (const listener of this.listeners) listener(message);
      }
    }
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    this.child.stdio[3].write(JSON.stringify(message) + '\0');
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject }));
  }

  // Asks the browser to close, kills it when it does not, then removes its profile.
  async close() {
    const exited = new Promise((resolve) => {
      if (this.child.exitCode !== null || this.child.signalCode !== null) resolve();
      else this.child.once('exit', resolve);
    });
    this.send('Browser.close').catch(() => {});
    const timer = setTimeout(() => this.child.kill('SIGKILL'), CLOSE_GRACE_MS);
    await exited;
    clearTimeout(timer);
    if (this.keepProfile) return;
    // Chromium's helper processes may still write into the profile for a
    // moment after the browser exits: retry, and never fail a run over it.
    try {
      fs.rmSync(this.profile, { recursive: true, force: true, maxRetries: 25, retryDelay: 200 });
    } catch (e) {
      process.stderr.write(`could not remove ${this.profile}: ${e.message}\n`);
    }
  }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The run's deadline passed: the report so far is what the page showed.
class TimedOut extends Error {}

// `promise`, or TimedOut once the deadline passes: a page held by a long
// frame answers a DevTools call only when the frame ends.
function beforeDeadline(promise, deadline) {
  let timer;
  const expired = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new TimedOut()), Math.max(0, deadline - Date.now()));
  });
  return Promise.race([promise, expired]).finally(() => clearTimeout(timer));
}

async function run(o) {
  const report = { status: '', console: [], exceptions: [], log: [], stats: null, evals: [], timedOut: false,
                   longestAnswerMs: 0 };
  const browser = new Browser(o.width, o.height, o.renderer, o.profile);
  const deadline = Date.now() + o.timeout * 1000;
  const send = (method, params, sessionId) => beforeDeadline(browser.send(method, params, sessionId), deadline);
  try {
    // A tab's session, its console lines and exceptions in the report (tab 0 is the page's own).
    // A tab of its own window: the tabs of one window other than its front one draw no frames.
    const openTab = async (tab) => {
      const { targetId } = await send('Target.createTarget', Object.assign({ url: 'about:blank' },
                                                                          tab ? { newWindow: true } : {}));
      const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
      browser.listeners.push((m) => {
        if (m.sessionId !== sessionId) return;
        if (m.method === 'Runtime.consoleAPICalled') {
          const text = m.params.args.map((a) => (a.value !== undefined ? String(a.value) : a.description || '')).join(' ');
          report.console.push(Object.assign({ type: m.params.type, text, time: m.params.timestamp }, tab ? { tab } : {}));
        } else if (m.method === 'Runtime.exceptionThrown') {
          const d = m.params.exceptionDetails;
          report.exceptions.push((d.exception && d.exception.description) || d.text);
        } else if (m.method === 'Log.entryAdded') {
          report.log.push({ level: m.params.entry.level, source: m.params.entry.source, text: m.params.entry.text });
        }
      });
      const tabSend = (method, params) => send(method, params, sessionId);
      await tabSend('Runtime.enable');
      await tabSend('Log.enable');
      await tabSend('Page.enable');
      await tabSend('Emulation.setDeviceMetricsOverride',
                    { width: o.width, height: o.height, deviceScaleFactor: 1, mobile: false });
      if (o.beforeLoad) await tabSend('Page.addScriptToEvaluateOnNewDocument', { source: o.beforeLoad });
      return tabSend;
    };
    const page = await openTab(0);
    const others = [];
    for (let i = 0; i < o.alsoPages.length; i++) others.push(await openTab(i + 1));
    const setSize = (width, height, deviceScaleFactor = 1) =>
      page('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor, mobile: false });

    const frames = () => (report.stats ? report.stats.frames : 0);
    // The fewest frames any other tab has drawn (none: no limit).
    const otherFrames = async () => {
      let fewest = Infinity;
      for (const tab of others) {
        const answer = await tab('Runtime.evaluate', { expression: 'window.qelStats ? window.qelStats.frames : 0',
                                                       returnByValue: true });
        fewest = Math.min(fewest, answer.result.value);
      }
      return fewest;
    };
    const evaluate = async (expression) => {
      const asked = Date.now();
      const answer = await page('Runtime.evaluate', { expression, returnByValue: true });
      if (frames() > 0) report.longestAnswerMs = Math.max(report.longestAnswerMs, Date.now() - asked);
      return answer.result.value;
    };
    // Polls the page until done() holds; false when it failed and failures
    // count (a status waited for may follow an error).
    const waitFor = async (done, failuresCount = true) => {
      for (;;) {
        // One evaluation: a frame drawn between two reads would pair the
        // status before it with the counts after it.
        const seen = JSON.parse(await evaluate(
          "JSON.stringify({ status: (document.getElementById('status') || {}).textContent || '', " +
          'stats: window.qelStats || null })'));
        report.status = seen.status;
        report.stats = seen.stats;
        if (await done()) return true;
        const failed = FINAL_STATUSES.some((status) => report.status.startsWith(status)) || report.exceptions.length > 0;
        if (failuresCount && failed) return false;
        await beforeDeadline(sleep(POLL_MS), deadline);
      }
    };
    const waitFrames = async (count) => {
      const target = frames() + count;
      return waitFor(() => frames() >= target);
    };
    const key = (type, name, autoRepeat = false) => page('Input.dispatchKeyEvent', {
      type, key: name, code: name, windowsVirtualKeyCode: KEY_CODES[name], nativeVirtualKeyCode: KEY_CODES[name],
      autoRepeat });

    const url = (file) => pathToFileURL(path.resolve(file)).href;
    await Promise.all([page('Page.navigate', { url: url(o.page) }),
                       ...others.map((tab, i) => tab('Page.navigate', { url: url(o.alsoPages[i]) }))]);
    let ok = await waitFor(async () => (o.untilFrames > 0 && frames() >= o.untilFrames &&
                                        (await otherFrames()) >= o.untilFrames) ||
                                 (o.untilStatus !== '' && report.status.includes(o.untilStatus)), o.untilStatus === '');
    if (ok && o.resize) {
      const { width, height, scale } = o.resize;
      await setSize(width, height, scale);
      // The new size reaches the page's window later than the call returns
      // on a busy machine: frames counted before it would show the old one.
      const seesSize = `innerWidth === ${width} && innerHeight === ${height} && devicePixelRatio === ${scale}`;
      while (!(await evaluate(seesSize))) await beforeDeadline(sleep(POLL_MS), deadline);
      ok = await waitFrames(FRAMES_AFTER_ACTION);
    }
    // The game polls its keys once a frame: each press lasts a frame.
    for (const name of o.presses) {
      if (!ok) break;
      await key('rawKeyDown', name);
      ok = await waitFrames(1);
      await key('keyUp', name);
      if (ok) ok = await waitFrames(FRAMES_AFTER_ACTION);
    }
    report.holds = [];
    for (const hold of o.holds) {
      if (!ok) break;
      const sent = [key('rawKeyDown', hold.name)];
      for (const end = Date.now() + hold.seconds * 1000; Date.now() < end;) {
        await beforeDeadline(sleep(REPEAT_MS), deadline);
        sent.push(key('rawKeyDown', hold.name, true));
      }
      sent.push(key('keyUp', hold.name));
      await beforeDeadline(Promise.all(sent), deadline);
      ok = await waitFrames(0);
      report.holds.push({ key: hold.name, releasedAtFrame: frames() });
      if (ok) ok = await waitFrames(FRAMES_AFTER_HOLD);
    }
    for (const expression of o.evals) report.evals.push(await evaluate(expression));
    if (o.screenshot) {
      // The page's frames stop first: on a busy machine the capture would
      // otherwise wait behind frame after frame of a level that takes seconds
      // each. The canvas keeps showing the last frame drawn.
      await evaluate('window.requestAnimationFrame = function () { return 0; }, true');
      const shot = await page('Page.captureScreenshot', { format: 'png' });
      fs.writeFileSync(o.screenshot, Buffer.from(shot.data, 'base64'));
    }
  } catch (e) {
    if (!(e instanceof TimedOut)) throw e;
    report.timedOut = true;
  } finally {
    await browser.close();
  }
  return report;
}

run(parseArgs(process.argv.slice(2))).then(
  (report) => { process.stdout.write(JSON.stringify(report) + '\n'); process.exit(0); },
  (error) => { process.stderr.write(String(error && error.stack || error) + '\n'); process.exit(1); });
