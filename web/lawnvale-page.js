// The page around the game: the canvas at the game's portrait shape filling the window, the saved
// progress in the browser's storage (IndexedDB, mounted at /data), the page hidden and shown as the
// app's background and foreground, and a scripted run (?script=TEXT or lawnvale.run(TEXT)) whose
// event lines are handed back in lawnvale.events.
'use strict';
(() => {
  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById('canvas');
  const status = document.getElementById('status');
  const ScreenWidth = 540, ScreenHeight = 960; // the game's screen: portrait

  function fit() {
    const scale = Math.min(innerWidth / ScreenWidth, innerHeight / ScreenHeight);
    const width = Math.max(1, Math.floor(ScreenWidth * scale));
    const height = Math.max(1, Math.floor(ScreenHeight * scale));
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
    canvas.style.left = Math.floor((innerWidth - width) / 2) + 'px';
    canvas.style.top = Math.floor((innerHeight - height) / 2) + 'px';
    const ratio = devicePixelRatio || 1;
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
  }
  fit();
  addEventListener('resize', fit);

  const page = (window.lawnvale = { ready: false, started: false, done: false, status: null, events: [],
                                    log: [], error: null });
  let game = null;

  // The data folder is copied into IndexedDB after each store commit (once per turn of the page's
  // loop) and when the page is hidden.
  let syncing = false, wanted = false, waiters = [];
  function sync() {
    if (!game) return;
    if (syncing) { wanted = true; return; }
    syncing = true;
    game.FS.syncfs(false, (err) => {
      syncing = false;
      if (err) console.error('Saving to the browser storage failed: ' + err);
      if (wanted) { wanted = false; sync(); return; }
      waiters.splice(0).forEach((w) => w());
    });
  }
  let soon = false;
  function syncSoon() {
    if (soon) return;
    soon = true;
    setTimeout(() => { soon = false; sync(); }, 0);
  }
  // Resolves once everything stored so far is in IndexedDB.
  page.flush = () => new Promise((resolve) => { waiters.push(resolve); wanted = syncing; if (!syncing) sync(); });

  document.addEventListener('visibilitychange', () => {
    if (!game || !page.started) return;
    game._lv_web_background(document.hidden ? 1 : 0);
    if (document.hidden) sync();
  });

  // Arguments for the game from ?args= (space separated), after the data folder.
  function extraArgs() {
    const text = params.get('args');
    return text ? text.split(' ').filter((a) => a.length) : [];
  }

  function start(args) {
    if (page.started) throw new Error('the game runs once per page load');
    page.started = true;
    const at = args.indexOf('--events');
    if (at >= 0 && at + 1 < args.length && args[at + 1] !== '-') page.eventsFile = args[at + 1];
    status.style.display = 'none';
    let code = 0;
    try {
      code = game.callMain(['--data-dir', '/data'].concat(args));
    } catch (e) {
      if (e !== 'unwind') { page.error = String(e) + (e && e.stack ? '\n' + e.stack : ''); code = 1; }
    }
    return code;
  }

  // A scripted run, whole: its exit status and event lines.
  page.run = async (scriptText, args = extraArgs()) => {
    game.FS.writeFile('/tmp/script.txt', scriptText);
    const code = start(['--script', '/tmp/script.txt', '--events', '/tmp/events.jsonl'].concat(args));
    page.status = typeof code === 'number' ? code : 0;
    page.events = page.readEvents();
    await page.flush();
    page.done = true;
    return { status: page.status, events: page.events };
  };

  // A file of the game's (a recording, say), or null.
  page.readText = (file) => {
    try {
      return new TextDecoder().decode(game.FS.readFile(file));
    } catch (e) {
      return null;
    }
  };
  // The event lines written so far (with --events FILE in ?args=, or a scripted run's).
  page.readEvents = () => (page.eventsFile ? page.readText(page.eventsFile) || '' : '').split('\n').filter((l) => l);

  page.framesDrawn = () => (game ? game._lv_web_frames_drawn() : 0);

  createLawnvale({
    canvas,
    print: (text) => { page.log.push(text); console.log(text); },
    printErr: (text) => { page.log.push(text); console.warn(text); },
    preRun: [(m) => {
      m.FS.mkdir('/data');
      m.FS.mount(m.IDBFS, {}, '/data');
      m.addRunDependency('lawnvale-storage');
      m.FS.syncfs(true, (err) => {
        if (err) console.error('Reading the browser storage failed: ' + err);
        m.removeRunDependency('lawnvale-storage');
      });
    }],
  }).then((m) => {
    game = m;
    game.lvStored = syncSoon;
    page.ready = true;
    const script = params.get('script');
    if (script !== null) page.run(script);
    else if (params.get('wait') === null) start(extraArgs());
  }, (e) => {
    page.error = String(e);
    status.textContent = 'Lawnvale cannot start here: ' + e;
  });
})();
