// The browser test: serves the web build, opens it in headless Chromium through puppeteer-core, runs
// scripts in the page and requires the same events as the native headless run of the same scripts and
// seed: a drive, a sale and a purchase; a reload of the page with the saved progress kept; a picture
// of the field whose lower half is green; a touch on Play; the page hidden and shown; the page's blur
// pausing the game under the "Paused" overlay and a click resuming it; and the page's frame rate.
//   node web/browser_test.js NATIVE_LAWNVALE [WEB_BUILD_FOLDER]
// Chromium is found on PATH (chromium, chromium-browser) or in LV_CHROMIUM.
'use strict';
const { execFileSync, spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const { serve } = require('./serve.js');

const native = process.argv[2];
const build = process.argv[3] || path.join(__dirname, '..', 'build', 'web');
if (!native || !fs.existsSync(native) || !fs.existsSync(path.join(build, 'lawnvale.wasm'))) {
  console.error('usage: node web/browser_test.js NATIVE_LAWNVALE [WEB_BUILD_FOLDER] (scripts/setup.sh web builds it)');
  process.exit(2);
}

// The same flags on both sides: the device clock fixed, so that nothing reads the machine's.
const Flags = ['--device-time', '1800000000', '--seed', '3'];

// A drive over the field cutting grass, the load sold on the yellow pad (40 a box), then enough paid
// in for the first upgrade, bought on the blue pad.
const DriveSellBuy = `wait-scene 1
drive-to 6 5
drive-to 3 5
drive-to 3 9
drive-to 0 9
drive-to 0 4
drive-to 6 -6.2
wait 2
dump
call GameManager.PayCash 300
drive-to 4 -6.2
wait 0.3
press Capacity
wait 0.3
dump
`;
// After the reload: the saved progress is there, and the mower drives out into the grass.
const AfterReload = `wait-scene 1
wait 0.5
dump
drive-to 3 6
wait 0.5
`;

function chromium() {
  if (process.env.LV_CHROMIUM) return process.env.LV_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).stdout.trim();
    if (found) return found;
  }
  throw new Error('no chromium on PATH (set LV_CHROMIUM)');
}

function nativeRun(script, dataDir) {
  const file = path.join(dataDir, '..', 'script.txt');
  fs.writeFileSync(file, script);
  const out = execFileSync(native, ['--headless', '--data-dir', dataDir, '--script', file, '--events', '-', ...Flags],
                           { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'], maxBuffer: 1 << 28 });
  return out.split('\n').filter((l) => l);
}

// The events a host does not change: all but the host's own log lines (which name its picture and GPU).
function comparable(lines) {
  return lines.filter((line) => {
    const e = JSON.parse(line);
    return !(e.kind === 'log' && /^(Page|Window|GPU): /.test(e.text));
  });
}

function lastDump(lines) {
  const dumps = lines.map((l) => JSON.parse(l)).filter((e) => e.kind === 'dump');
  return dumps.length ? dumps[dumps.length - 1] : null;
}

let passed = 0, failed = 0;
function check(name, ok, detail = '') {
  if (ok) {
    passed++;
    console.log(`ok: ${name}`);
  } else {
    failed++;
    console.log(`FAILED: ${name}${detail ? '\n  ' + detail : ''}`);
  }
}

function sameEvents(name, web, nat) {
  const a = comparable(web), b = comparable(nat);
  let at = 0;
  while (at < a.length && at < b.length && a[at] === b[at]) at++;
  check(`${name}: the same ${b.length} events as the native run`, a.length === b.length && at === a.length,
        `first difference at event ${at}:\n  browser: ${a[at]}\n  native:  ${b[at]}`);
}

async function scripted(page, base, script) {
  const url = `${base}/?args=${encodeURIComponent(Flags.join(' '))}&script=${encodeURIComponent(script)}`;
  await page.goto(url);
  await page.waitForFunction('window.lawnvale && (window.lawnvale.done || window.lawnvale.error)',
                             { timeout: 180000, polling: 100 });
  return page.evaluate(() => ({ status: lawnvale.status, error: lawnvale.error, events: lawnvale.events }));
}

// The share of a rectangle of the canvas (fractions of its size) whose pixels are of a kind: "green"
// (green well above red and blue) or "white".
function canvasShare(page, rect, kind) {
  return page.evaluate((r, k) => {
    const c = document.getElementById('canvas');
    const copy = document.createElement('canvas');
    copy.width = c.width;
    copy.height = c.height;
    const g = copy.getContext('2d');
    g.drawImage(c, 0, 0);
    const x = Math.floor(c.width * r.x), y = Math.floor(c.height * r.y);
    const px = g.getImageData(x, y, Math.floor(c.width * r.w), Math.floor(c.height * r.h)).data;
    const of = k === 'green' ? (i) => px[i + 1] > px[i] + 15 && px[i + 1] > px[i + 2] + 15
                             : (i) => px[i] > 230 && px[i + 1] > 230 && px[i + 2] > 230;
    let n = 0;
    for (let i = 0; i < px.length; i += 4) if (of(i)) n++;
    return n / (px.length / 4);
  }, rect, kind);
}

async function main() {
  const started = Date.now();
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'lv-browser-test-'));
  const server = await serve(build);
  const base = `http://127.0.0.1:${server.address().port}`;
  const args = ['--headless', '--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--disable-quic',
                '--no-first-run', '--disable-background-networking', '--disable-component-update',
                '--disable-sync', `--user-data-dir=${path.join(work, 'profile')}`, '--window-size=540,960'];
  if (process.getuid?.() === 0) args.push('--no-sandbox'); // Chromium will not start as root otherwise
  const browser = await puppeteer.launch({ executablePath: chromium(), headless: true, args, timeout: 60000 });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 540, height: 960, hasTouch: true });
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));

    // A drive, a sale and a purchase.
    const nativeData = path.join(work, 'native-data');
    const nat1 = nativeRun(DriveSellBuy, nativeData);
    const web1 = await scripted(page, base, DriveSellBuy);
    check('the scripted run ends with status 0', web1.status === 0 && !web1.error, `${web1.status} ${web1.error}`);
    sameEvents('drive, sale and purchase', web1.events, nat1);
    const dumps = web1.events.map((l) => JSON.parse(l)).filter((e) => e.kind === 'dump');
    const sold = dumps[0]?.progress?.Money, bought = dumps[1]?.progress;
    check('the load was sold', sold > 0, `Money after the sale: ${sold}`);
    check('the upgrade was bought', bought?.CapacityVal === 7 && bought?.Money === sold + 300 - 400,
          JSON.stringify(bought && { Money: bought.Money, CapacityVal: bought.CapacityVal }));

    // The page reloaded: the saved progress is kept, in IndexedDB.
    const nat2 = nativeRun(AfterReload, nativeData);
    const web2 = await scripted(page, base, AfterReload);
    sameEvents('after the reload', web2.events, nat2);
    const kept = lastDump(web2.events)?.progress;
    check('the reloaded page keeps the saved progress', kept?.CapacityVal === 7 && kept?.Money === bought?.Money,
          JSON.stringify(kept && { Money: kept.Money, CapacityVal: kept.CapacityVal }));

    // The field.
    const shot = path.join(process.env.LV_BROWSER_SHOT_DIR || work, 'browser-field.png');
    await page.screenshot({ path: shot });
    const green = await canvasShare(page, { x: 0, y: 0.5, w: 1, h: 0.5 }, 'green');
    check('the picture\'s lower half is green', green > 0.5, `green share ${green.toFixed(2)}, see ${shot}`);
    console.log(`screenshot: ${shot} (lower half ${(green * 100).toFixed(0)} % green)`);

    // A player: a touch on Play starts the game (the splash ad is asked for), and the page draws.
    await page.goto(`${base}/?args=${encodeURIComponent('--events /tmp/live.jsonl --mute')}`);
    await page.waitForFunction('window.lawnvale && window.lawnvale.started', { timeout: 60000 });
    const events = () => page.evaluate(() => lawnvale.readEvents());
    await page.waitForFunction('lawnvale.framesDrawn() > 60', { timeout: 60000, polling: 100 });
    const splash = (lines) => lines.some((l) => l.includes('"text":"Requesting Splash ad."'));
    const before = await events();
    check('the start screen waits for a player', !splash(before) && before.some((l) => l.includes('"Start"')));
    await page.touchscreen.tap(270, 605); // Play, at 540 x 960
    await page.waitForFunction(() => lawnvale.readEvents().some((l) => l.includes('"text":"Requesting Splash ad."')),
                               { timeout: 30000, polling: 100 }).catch(() => {});
    check('a touch on Play starts the game', splash(await events()));
    const frames0 = await page.evaluate(() => lawnvale.framesDrawn());
    const t0 = Date.now();
    await new Promise((r) => setTimeout(r, 4000));
    const frames1 = await page.evaluate(() => lawnvale.framesDrawn());
    const fps = ((frames1 - frames0) * 1000) / (Date.now() - t0);
    console.log(`frames drawn a second in headless Chromium: ${fps.toFixed(1)}`);
    check('the page draws frames', fps > 5, `${fps.toFixed(1)} a second`);
    // The level's frame rate: no ads, so the start screen's timer leads straight to the level.
    await page.goto(`${base}/?args=${encodeURIComponent('--events /tmp/level.jsonl --record /tmp/touches.txt --mute --start-timer on --sdk ads.fill=off')}`);
    await page.waitForFunction(() => window.lawnvale && lawnvale.started &&
                               lawnvale.readEvents().some((l) => l.includes('"name":"Level"')),
                               { timeout: 60000, polling: 100 });
    const levelFrames0 = await page.evaluate(() => lawnvale.framesDrawn());
    const levelT0 = Date.now();
    await new Promise((r) => setTimeout(r, 4000));
    const levelFps = ((await page.evaluate(() => lawnvale.framesDrawn())) - levelFrames0) * 1000 / (Date.now() - levelT0);
    console.log(`the level's frames drawn a second in headless Chromium: ${levelFps.toFixed(1)}`);
    check('the page draws the level', levelFps > 1, `${levelFps.toFixed(1)} a second`);
    // A finger on the field is the joystick's, as the mouse is: the recording has its touches.
    await page.touchscreen.touchStart(270, 560);
    for (let y = 540; y >= 400; y -= 20) await page.touchscreen.touchMove(270 + (560 - y) / 4, y);
    await page.touchscreen.touchEnd();
    await page.waitForFunction(() => /touch up/.test(lawnvale.readText('/tmp/touches.txt') || ''),
                               { timeout: 20000, polling: 100 }).catch(() => {});
    const touches = (await page.evaluate(() => lawnvale.readText('/tmp/touches.txt'))) || '';
    check('a touch drag on the field drives the joystick',
          /touch down 270\.5 399\.5\n/.test(touches) && /touch move /.test(touches) && /touch up/.test(touches), touches.slice(-400));

    // The page hidden and shown: the game goes to the background and comes back.
    const setHidden = (hidden) => page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', { value: h, configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    const states = async () => (await events()).filter((l) => l.includes('"event":"app-state"'))
      .map((l) => JSON.parse(l).state);
    await setHidden(true);
    await new Promise((r) => setTimeout(r, 300));
    await setHidden(false);
    await page.waitForFunction(() => lawnvale.readEvents().some((l) => l.includes('"state":"Foreground"')),
                               { timeout: 10000, polling: 100 }).catch(() => {});
    const seen = await states();
    check('the page hidden and shown is the background and the foreground',
          JSON.stringify(seen) === '["Background","Foreground"]', JSON.stringify(seen));

    // The page losing the focus pauses the game under the "Paused" overlay, as the window's focus loss
    // does; a click on it resumes the game and goes no further.
    const recorded = () => page.evaluate(() => lawnvale.readText('/tmp/touches.txt') || '');
    const afterFrames = async (n) => {
      const from = await page.evaluate(() => lawnvale.framesDrawn());
      await page.waitForFunction((f) => lawnvale.framesDrawn() >= f, { timeout: 20000, polling: 50 }, from + n);
    };
    // The overlay's white card at the middle: within its 360 x 220.
    const cardShown = () => canvasShare(page, { x: 0.225, y: 0.41, w: 0.55, h: 0.18 }, 'white');
    const playing = await cardShown();
    await page.evaluate(() => window.dispatchEvent(new FocusEvent('blur')));
    await page.waitForFunction(() => /\npause on\n/.test(lawnvale.readText('/tmp/touches.txt') || ''),
                               { timeout: 10000, polling: 100 }).catch(() => {});
    await afterFrames(3);
    const paused = await cardShown();
    console.log(`white at the page's middle: ${(playing * 100).toFixed(0)} % playing, ${(paused * 100).toFixed(0)} % paused`);
    check('the page\'s blur pauses the game under the "Paused" overlay',
          /\npause on\n/.test(await recorded()) && playing < 0.2 && paused > 0.5,
          `white at the middle: ${playing.toFixed(2)} playing, ${paused.toFixed(2)} after the blur; recorded: ` +
          JSON.stringify((await recorded()).slice(-200)));
    await page.mouse.click(270, 480);
    await page.waitForFunction(() => /\npause off\n/.test(lawnvale.readText('/tmp/touches.txt') || ''),
                               { timeout: 10000, polling: 100 }).catch(() => {});
    await afterFrames(3);
    const resumed = await cardShown(), tail = (await recorded()).split('pause on\n').pop();
    check('a click on the "Paused" overlay resumes the game and goes no further',
          /pause off\n/.test(tail) && !/touch down/.test(tail) && resumed < 0.2,
          `white at the middle: ${resumed.toFixed(2)}; recorded after the pause: ${JSON.stringify(tail)}`);
    // Enter resumes as the click does, and reaches the game no more than it.
    await page.evaluate(() => window.dispatchEvent(new FocusEvent('blur')));
    await page.waitForFunction(() => (lawnvale.readText('/tmp/touches.txt') || '').split('pause on\n').length === 3,
                               { timeout: 10000, polling: 100 }).catch(() => {});
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => (lawnvale.readText('/tmp/touches.txt') || '').split('pause off\n').length === 3,
                               { timeout: 10000, polling: 100 }).catch(() => {});
    const keyTail = (await recorded()).split('pause on\n');
    check('Enter resumes a paused page and goes no further', keyTail.length === 3 &&
          /pause off\n/.test(keyTail[2]) && !/key (down|up)/.test(keyTail[2]), JSON.stringify(keyTail.pop()));
    check('no error on the page', errors.length === 0, errors.join('\n  '));
  } finally {
    await browser.close();
    server.close();
  }
  console.log(`browser test: ${((Date.now() - started) / 1000).toFixed(1)} s`);
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  console.log(`${passed} passed, ${failed + 1} failed`);
  process.exit(1);
});
