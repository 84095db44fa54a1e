// The staff page: one card per room, state from the API and the event socket only. While the
// page is not live (the socket is closed or the rooms could not be fetched) every control is
// off and a banner says so; it tries again every second, and at once when the tab is shown
// again or the network returns, fetching every room afresh before it is live.
const KEYS = ['♭5', '♭4', '♭3', '♭2', '♭1', '♮ natural', '#1', '#2', '#3', '#4', '#5'];
const MODES = {
  MUSICMODE: ['MUSIC1', 'MUSIC2', 'MUSIC3', 'MUSIC4', 'MUSIC5', 'MUSIC6'],
  MICMODE: ['MIC1', 'MIC2', 'MIC3', 'MIC4', 'MIC5', 'MIC6'],
  EFFMODE: ['KTV1', 'KTV2', 'EFF1', 'EFF2'],
};
const INPUTS = ['AUTO', 'BGM', 'AUX'];
const LEVELS = {START0: 'MUSIC', START1: 'MIC', START2: 'EFF'};
const TOKEN_KEY = 'tonvara-token';
const NO_ANSWER = 'The server did not answer; nothing was changed.';
// A lost server is tried again this often, so the page is live within about a second of its
// return.
const RETRY_MS = 1000;
// A request that has no answer by then counts as lost (Mute off alone takes 1.5 s).
const REQUEST_TIMEOUT_MS = 10000;
// A held minus or plus starts repeating after HOLD_MS, one step every REPEAT_MS.
const HOLD_MS = 450;
const REPEAT_MS = 110;
// A knob follows the finger only once it has moved this far sideways.
const DRAG_START_PX = 6;
const ACTIVITY_SHOWN = 15;

const rooms = new Map(); // name -> {room, card, link}
const sends = new Map(); // "room\u0000key" -> {wanted, sending}: a change on its way
let live = false;
let socket = null;
let retryTimer = null;
let waitingForToken = false;
let session = {name: '', role: 'staff', tokens: false};
let activity = [];

class NoAnswer extends Error {
  constructor() {
    super(NO_ANSWER);
    this.noAnswer = true;
  }
}

function token() {
  return localStorage.getItem(TOKEN_KEY) || '';
}

async function api(path, options = {}) {
  const headers = {...(options.headers || {})};
  if (token()) headers.Authorization = `Bearer ${token()}`;
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), REQUEST_TIMEOUT_MS);
  let response;
  try {
    response = await fetch(path, {...options, headers, cache: 'no-store', signal: abort.signal});
  } catch {
    throw new NoAnswer();
  } finally {
    clearTimeout(timer);
  }
  let body = {};
  try {
    body = await response.json();
  } catch {
    body = {error: `the server answered ${response.status}`};
  }
  if (response.status === 401) askForToken(body.error);
  if (!response.ok) throw new Error(body.error || `the server answered ${response.status}`);
  return body;
}

function announce(text) {
  document.getElementById('announcer').textContent = text;
}

function askForToken(message) {
  waitingForToken = true;
  document.getElementById('token-form').hidden = false;
  document.getElementById('token-error').textContent = token() ? message : '';
}

function roomPath(name) {
  return `/api/rooms/${encodeURIComponent(name)}`;
}

function sendId(name, key) {
  return `${name}\u0000${key}`;
}

// ---- cards -------------------------------------------------------------------------------

function ensureCard(name) {
  const existing = rooms.get(name);
  if (existing) return existing;
  const index = rooms.size;
  const card = document.getElementById('room-card').content.firstElementChild.cloneNode(true);
  card.id = `room-${index}`;
  card.dataset.room = name;
  const title = card.querySelector('.room-name');
  title.textContent = name;
  title.id = `room-${index}-name`;
  card.setAttribute('aria-labelledby', title.id);

  const keySelect = card.querySelector('select[data-key="KEY"]');
  KEYS.forEach((label, i) => keySelect.add(new Option(label, String(i))));
  for (const [key, labels] of Object.entries(MODES)) {
    const select = card.querySelector(`select[data-key="${key}"]`);
    labels.forEach((label, i) => select.add(new Option(label, String(i))));
  }
  for (const select of card.querySelectorAll('select[data-key]')) {
    select.setAttribute('aria-label', `${name}, ${select.dataset.label}`);
    select.addEventListener('change', () => change(name, select.dataset.key, Number(select.value)));
  }
  const mute = card.querySelector('.mute');
  mute.addEventListener('click', () => {
    const s = sends.get(sendId(name, 'MUTE'));
    const now = s ? s.wanted : current(name, 'MUTE');
    change(name, 'MUTE', now === 1 ? 0 : 1);
  });
  for (const button of card.querySelectorAll('button[data-key="INPUTSELECT"]')) {
    button.setAttribute('aria-label', `${name}, input ${button.textContent}`);
    button.addEventListener('click', () => change(name, 'INPUTSELECT', Number(button.dataset.value)));
  }
  for (const level of card.querySelectorAll('.level')) buildLevel(name, level);

  const link = document.createElement('a');
  link.href = `#${card.id}`;
  link.className = 'glance';
  link.innerHTML = '<span class="glance-name"></span> <span class="glance-state"></span> ' +
      '<span class="glance-muted" hidden>muted</span>';
  link.querySelector('.glance-name').textContent = name;
  const item = document.createElement('li');
  item.append(link);
  document.getElementById('overview-list').append(item);
  document.getElementById('overview').hidden = false;

  document.getElementById('rooms').append(card);
  const entry = {room: null, card, link};
  rooms.set(name, entry);
  return entry;
}

// A start level: minus, the level with its number, plus. It changes only by deliberate steps:
// a tap on minus or plus is one step and holding one repeats; the level itself moves only when
// its knob is dragged sideways, never by a tap on its track, and a scroll that begins on any of
// them scrolls the page and changes nothing.
function buildLevel(name, level) {
  const key = level.dataset.level;
  const group = LEVELS[key];
  level.append(document.getElementById('level').content.cloneNode(true));
  level.querySelector('.group').textContent = group;
  const range = level.querySelector('input');
  range.dataset.key = key;
  range.setAttribute('aria-label', `${name}, ${group} start level`);
  level.querySelector('output').dataset.for = key;
  for (const button of level.querySelectorAll('.step')) {
    button.dataset.key = key;
    const step = Number(button.dataset.step);
    button.setAttribute('aria-label',
        `${name}, ${group} start level ${step < 0 ? 'down' : 'up'} one step`);
    holdToRepeat(button, () => stepLevel(name, key, step));
    button.addEventListener('keydown', (event) => arrowStep(event, name, key));
  }
  range.addEventListener('input', () => {
    level.querySelector('output').textContent = range.value;
  });
  range.addEventListener('change', () => change(name, key, Number(range.value)));
  dragKnob(name, key, level.querySelector('.slot'), range);
}

function current(name, key) {
  const entry = rooms.get(name);
  const value = entry && entry.room && entry.room.settings ? entry.room.settings[key] : undefined;
  return typeof value === 'number' ? value : null;
}

function stepLevel(name, key, step) {
  const s = sends.get(sendId(name, key));
  const from = s ? s.wanted : current(name, key);
  if (from === null) return;
  const to = Math.min(80, Math.max(0, from + step));
  if (to !== from) change(name, key, to);
}

// The arrows step a level from its minus and plus as they do from the level itself.
function arrowStep(event, name, key) {
  const steps = {ArrowLeft: -1, ArrowDown: -1, ArrowRight: 1, ArrowUp: 1};
  if (!(event.key in steps)) return;
  event.preventDefault();
  stepLevel(name, key, steps[event.key]);
}

function holdToRepeat(button, action) {
  let holdTimer = null;
  let repeatTimer = null;
  let repeated = false;
  const stop = () => {
    clearTimeout(holdTimer);
    clearInterval(repeatTimer);
    holdTimer = repeatTimer = null;
  };
  button.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 || button.disabled) return;
    stop();
    repeated = false;
    // Nothing happens on the touch itself: it may be the start of a scroll.
    holdTimer = setTimeout(() => {
      repeated = true;
      action();
      repeatTimer = setInterval(() => {
        if (button.disabled) stop();
        else action();
      }, REPEAT_MS);
    }, HOLD_MS);
  });
  // A scroll takes the pointer away (pointercancel): nothing more happens.
  for (const type of ['pointerup', 'pointercancel', 'pointerleave', 'lostpointercapture'])
    button.addEventListener(type, stop);
  button.addEventListener('contextmenu', (event) => event.preventDefault());
  // A tap (or Enter, or Space) is one step; the click that ends a hold has had its steps.
  button.addEventListener('click', () => {
    if (repeated) {
      repeated = false;
      return;
    }
    action();
  });
}

function dragKnob(name, key, slot, range) {
  let drag = null;
  const valueAt = (x) => {
    const box = range.getBoundingClientRect();
    const knob = knobSize(range);
    const share = (x - box.left - knob / 2) / Math.max(1, box.width - knob);
    return Math.round(Math.min(1, Math.max(0, share)) * Number(range.max));
  };
  const knobCentre = () => {
    const box = range.getBoundingClientRect();
    const knob = knobSize(range);
    return box.left + knob / 2 + (box.width - knob) * Number(range.value) / Number(range.max);
  };
  slot.addEventListener('pointerdown', (event) => {
    if (range.disabled || (event.pointerType === 'mouse' && event.button !== 0)) return;
    // Only a touch on the knob itself may move it: a tap on the track is no change.
    if (Math.abs(event.clientX - knobCentre()) > Math.max(22, knobSize(range) / 2)) return;
    drag = {id: event.pointerId, x: event.clientX, from: Number(range.value), moving: false};
  });
  slot.addEventListener('pointermove', (event) => {
    if (!drag || event.pointerId !== drag.id) return;
    if (!drag.moving && Math.abs(event.clientX - drag.x) < DRAG_START_PX) return;
    if (!drag.moving) {
      drag.moving = true;
      slot.setPointerCapture(event.pointerId);
      slot.classList.add('dragging');
    }
    range.value = String(drag.from + valueAt(event.clientX) - valueAt(drag.x));
    range.dispatchEvent(new Event('input'));
  });
  const end = (commit) => (event) => {
    if (!drag || event.pointerId !== drag.id) return;
    const {from, moving} = drag;
    drag = null;
    slot.classList.remove('dragging');
    if (moving && commit && Number(range.value) !== from) {
      change(name, key, Number(range.value));
    } else if (moving) {
      range.value = String(from);
      range.dispatchEvent(new Event('input'));
    }
  };
  slot.addEventListener('pointerup', end(true));
  // The browser took the touch for a scroll: the knob goes back where it was.
  slot.addEventListener('pointercancel', end(false));
}

function knobSize(range) {
  return parseFloat(getComputedStyle(range).getPropertyValue('--knob')) || 28;
}

// Puts a room's state onto its card and its place in the overview. A control whose change is
// on its way shows the value asked for; nothing here takes the focus away.
function renderRoom(room) {
  const entry = ensureCard(room.name);
  const before = entry.room;
  entry.room = room;
  const {card} = entry;
  const connected = room.state === 'connected';
  const settings = room.settings || {};
  const known = Object.keys(settings).length > 0;
  const busy = room.busy || '';
  const viewer = session.role === 'viewer';
  const usable = live && connected && known && !busy && !viewer;

  const state = card.querySelector('.state');
  state.textContent = room.state;
  state.className = `state ${room.state.replace(' ', '-')}`;
  card.classList.toggle('down', !connected);
  card.querySelector('.stale').hidden = !known || (live && connected);
  card.classList.toggle('stale-values', known && !(live && connected));
  const busyNote = card.querySelector('.busy');
  busyNote.hidden = !busy;
  busyNote.textContent = busy ? `busy: ${busy}` : '';
  const error = card.querySelector('.room-error');
  error.hidden = connected || !room.error;
  error.textContent = connected ? '' : (room.error || '');

  for (const control of card.querySelectorAll('[data-key]')) {
    const key = control.dataset.key;
    const s = sends.get(sendId(room.name, key));
    control.disabled = !usable;
    if (!known && !s) {
      // A room never read holds no values: show none, rather than the first of each list.
      if (control.tagName === 'SELECT') control.selectedIndex = -1;
      const output = card.querySelector(`output[data-for="${key}"]`);
      if (output) output.textContent = '–';
      continue;
    }
    if (!s && !(key in settings)) continue;
    const value = s ? s.wanted : settings[key];
    if (key === 'MUTE') {
      renderMute(room.name, control, settings.MUTE === 1, s);
    } else if (control.tagName === 'BUTTON' && control.dataset.value !== undefined) {
      control.setAttribute('aria-pressed', String(Number(control.dataset.value) === value));
    } else if (control.tagName === 'SELECT' || control.type === 'range') {
      if (!control.parentElement.classList.contains('dragging')) control.value = String(value);
    }
    const output = card.querySelector(`output[data-for="${key}"]`);
    if (output && !card.querySelector(`.level[data-level="${key}"] .dragging`))
      output.textContent = String(value);
  }
  renderGlance(entry);
  announceChange(before, room);
}

function renderMute(name, button, muted, s) {
  let text = muted ? 'Muted' : 'Mute';
  if (s && s.wanted === 0 && muted) text = 'Unmuting…';
  else if (s && s.wanted === 1 && !muted) text = 'Muting…';
  button.textContent = text;
  button.setAttribute('aria-pressed', String(muted));
  button.setAttribute('aria-label', `${name}, ${text}`);
}

function renderGlance(entry) {
  const {room, link} = entry;
  const muted = (room.settings || {}).MUTE === 1;
  const known = Object.keys(room.settings || {}).length > 0;
  // A room that had its line and has it no more is lost; one never reached is not connected.
  const state = room.busy ? `busy: ${room.busy}`
      : room.state === 'not connected' && known ? 'lost' : room.state;
  link.querySelector('.glance-state').textContent = state;
  link.querySelector('.glance-muted').hidden = !muted;
  link.className = `glance ${room.state.replace(' ', '-')}${muted ? ' muted' : ''}`;
}

// Only what changes a room's use is said aloud: lost, back, released, busy, muted.
function announceChange(before, room) {
  if (!before) return;
  const wasMuted = (before.settings || {}).MUTE === 1;
  const muted = (room.settings || {}).MUTE === 1;
  if (before.state !== room.state) {
    if (room.state === 'connected') announce(`${room.name} is connected again`);
    else if (room.state === 'released') announce(`${room.name} is released`);
    else announce(`${room.name} is lost${room.error ? `: ${room.error}` : ''}`);
  } else if ((before.busy || '') !== (room.busy || '')) {
    announce(room.busy ? `${room.name} is busy: ${room.busy}` : `${room.name} is free again`);
  } else if (wasMuted !== muted && 'MUTE' in (before.settings || {})) {
    announce(`${room.name} ${muted ? 'muted' : 'unmuted'}`);
  }
}

function renderAll() {
  for (const {room} of rooms.values()) if (room) renderRoom(room);
}

function note(name, key, text) {
  const entry = rooms.get(name);
  const target = entry && entry.card.querySelector(`.note[data-for="${key}"]`);
  if (target) target.textContent = text;
}

// ---- changes -----------------------------------------------------------------------------

// Every press counts: while a change of this room's key is on its way, further presses only
// move the value wanted, which is sent as soon as the previous one is acknowledged.
function change(name, key, value) {
  if (!live) return;
  const id = sendId(name, key);
  let s = sends.get(id);
  note(name, key, '');
  if (s) {
    s.wanted = value;
  } else {
    s = {wanted: value, sending: null};
    sends.set(id, s);
    send(name, key, s);
  }
  renderRoom(rooms.get(name).room);
}

async function send(name, key, s) {
  const id = sendId(name, key);
  const entry = rooms.get(name);
  try {
    while (s.sending !== s.wanted) {
      s.sending = s.wanted;
      const room = await api(`${roomPath(name)}/settings`, {
        method: 'POST',
        headers: {'Content-Type': 'application/json'},
        body: JSON.stringify({[key]: s.sending}),
      });
      if (s.sending === s.wanted) sends.delete(id);
      renderRoom(room);
    }
  } catch (error) {
    sends.delete(id);
    note(name, key, error.noAnswer ? NO_ANSWER : `Not changed: ${error.message}`);
    renderRoom(entry.room);
    if (error.noAnswer) goDown();
  } finally {
    if (sends.get(id) === s) sends.delete(id);
  }
}

// ---- being live --------------------------------------------------------------------------

function setLive(now) {
  const was = live;
  live = now;
  document.body.classList.toggle('not-live', !now);
  document.getElementById('banner').hidden = now;
  const status = document.getElementById('live');
  status.textContent = now ? 'Live' : 'Not live';
  status.classList.toggle('down', !now);
  if (was !== now) announce(now ? 'Live again' : 'Reconnecting: nothing can be changed');
  // Back live, the rooms are fresh: a change that got no answer is no news any more.
  if (now) {
    for (const note of document.querySelectorAll('.note'))
      if (note.textContent === NO_ANSWER) note.textContent = '';
  }
  renderAll();
}

function goDown() {
  if (socket) {
    const old = socket;
    socket = null;
    old.close();
  }
  setLive(false);
  scheduleRetry();
}

function scheduleRetry() {
  if (retryTimer !== null || waitingForToken) return;
  retryTimer = setTimeout(() => {
    retryTimer = null;
    connect();
  }, RETRY_MS);
}

// Opens the event socket, then fetches everything afresh; live only when both have worked.
function connect() {
  clearTimeout(retryTimer);
  retryTimer = null;
  if (waitingForToken) return;
  if (socket) {
    const old = socket;
    socket = null;
    old.close();
  }
  const scheme = location.protocol === 'https:' ? 'wss' : 'ws';
  const query = token() ? `?access_token=${encodeURIComponent(token())}` : '';
  const opened = new WebSocket(`${scheme}://${location.host}/api/events${query}`);
  socket = opened;
  opened.addEventListener('open', async () => {
    if (socket !== opened) return;
    if (await refresh() && socket === opened) setLive(true);
    else if (socket === opened) goDown();
  });
  opened.addEventListener('message', (message) => {
    if (socket === opened) onEvent(message.data);
  });
  opened.addEventListener('close', () => {
    if (socket !== opened) return;
    socket = null;
    setLive(false);
    // A socket refused for its token closes as a lost one does: the API says which it was
    // (and asks for the token), while the next try is already planned.
    api('/api/session').catch(() => {});
    scheduleRetry();
  });
}

// The session, every room and the activity, fetched afresh. True when all came.
async function refresh() {
  try {
    const [who, venue, log] = await Promise.all(
        [api('/api/session'), api('/api/rooms'), api('/api/activity')]);
    showSession(who);
    document.getElementById('venue').textContent = venue.venue;
    document.title = `${venue.venue}: rooms`;
    venue.rooms.forEach(renderRoom);
    if (venue.rooms.length === 0)
      document.getElementById('rooms').innerHTML = '<p class="empty">This venue has no rooms.</p>';
    activity = log.entries || [];
    renderActivity();
    return true;
  } catch (error) {
    document.getElementById('live').textContent =
        error.noAnswer ? 'Not live' : `Not live: ${error.message}`;
    return false;
  }
}

function onEvent(data) {
  let event;
  try {
    event = JSON.parse(data);
  } catch {
    return;
  }
  if (event.activity) {
    activity.push(event.activity);
    renderActivity();
    return;
  }
  const entry = rooms.get(event.room);
  if (!entry || !entry.room) return;
  if ('state' in event) {
    reloadRoom(event.room);
  } else if ('busy' in event) {
    renderRoom({...entry.room, busy: event.busy});
  } else if ('key' in event) {
    renderRoom({...entry.room, settings: {...entry.room.settings, [event.key]: event.value}});
  }
}

async function reloadRoom(name) {
  try {
    renderRoom(await api(roomPath(name)));
  } catch (error) {
    if (error.noAnswer) goDown();
  }
}

// ---- who is signed in --------------------------------------------------------------------

function showSession(who) {
  const roleChanged = who.role !== session.role;
  session = who;
  const box = document.getElementById('session');
  box.hidden = !who.tokens;
  document.getElementById('signed-in').textContent = `Signed in as ${who.name} (${who.role})`;
  document.getElementById('viewer-note').hidden = who.role !== 'viewer';
  if (roleChanged) renderAll();
}

function signOut() {
  localStorage.removeItem(TOKEN_KEY);
  session = {name: '', role: 'staff', tokens: true};
  document.getElementById('session').hidden = true;
  document.getElementById('viewer-note').hidden = true;
  for (const {card, link} of rooms.values()) {
    card.remove();
    link.parentElement.remove();
  }
  rooms.clear();
  activity = [];
  renderActivity();
  document.getElementById('overview').hidden = true;
  if (socket) {
    const old = socket;
    socket = null;
    old.close();
  }
  setLive(false);
  askForToken('');
  document.getElementById('token').value = '';
  document.getElementById('token-error').textContent = 'Signed out.';
}

// ---- the activity ------------------------------------------------------------------------

function describeValue(key, value) {
  if (key === 'MUTE') return value ? 'on' : 'off';
  if (key === 'KEY') return KEYS[value] || String(value);
  if (key === 'INPUTSELECT') return INPUTS[value] || String(value);
  if (key in MODES) return MODES[key][value] || String(value);
  return String(value);
}

function describeKey(key) {
  if (key in LEVELS) return `${LEVELS[key]} start level`;
  if (key in MODES) return `${key.replace('MODE', '')} mode`;
  return {MUTE: 'Mute', KEY: 'Key', INPUTSELECT: 'Input', EX: 'Exciter'}[key] || key;
}

function renderActivity() {
  const section = document.getElementById('activity');
  section.hidden = rooms.size === 0 && activity.length === 0;
  document.getElementById('activity-empty').hidden = activity.length > 0;
  const list = document.getElementById('activity-list');
  activity = activity.slice(-1000);
  const items = activity.slice(-ACTIVITY_SHOWN).reverse().map((entry) => {
    const item = document.createElement('li');
    const time = document.createElement('time');
    time.dateTime = entry.time;
    const at = new Date(entry.time);
    time.textContent = Number.isNaN(at.getTime()) ? entry.time : at.toLocaleTimeString();
    const what = document.createElement('span');
    what.className = 'what';
    what.textContent = `${entry.room}: ${describeKey(entry.key)} ` +
        `${describeValue(entry.key, entry.from)} → ${describeValue(entry.key, entry.to)}`;
    const by = document.createElement('span');
    by.className = 'by';
    by.textContent = `by ${entry.by}`;
    item.append(time, ' ', what, ' ', by);
    return item;
  });
  list.replaceChildren(...items);
}

// ---- start -------------------------------------------------------------------------------

document.getElementById('token-form').addEventListener('submit', (event) => {
  event.preventDefault();
  localStorage.setItem(TOKEN_KEY, document.getElementById('token').value.trim());
  document.getElementById('token-form').hidden = true;
  document.getElementById('token-error').textContent = '';
  waitingForToken = false;
  connect();
});
document.getElementById('sign-out').addEventListener('click', signOut);

// A phone that wakes the tab, or a network that returns, need not wait for the next try.
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState !== 'visible') return;
  if (live) refresh().then((ok) => ok || goDown());
  else if (!waitingForToken) connect();
});
window.addEventListener('online', () => {
  if (!live && !waitingForToken) connect();
});
window.addEventListener('offline', () => {
  if (live) goDown();
});

setLive(false);
connect();
