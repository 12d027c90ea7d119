// The live-session viewer: joins the room named by the link's fragment on this server's relay
// and shows what the host streams (the screenshot, its drawings, the laser pointer, the trade
// panel) and who is in the room. It only watches: it sends its hello and nothing else.
"use strict";

(function () {
  const ROOM_ID = /^[A-Za-z0-9]{10}$/;
  const CHUNK_BYTES = 51200;
  const LASER_LIFE_MS = 800;
  const RECONNECT_MS = [500, 1000, 2000, 4000, 8000];
  const PALETTE = [0xFF3B82F6, 0xFFA8A5FF, 0xFFEF4444, 0xFF4D9C76, 0xFFFBBF24, 0xFFF97316];
  const CROCKFORD = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

  const $ = (id) => document.getElementById(id);
  const canvas = $("canvas");
  const ctx = canvas.getContext("2d");

  // ---- identity ----

  function randomText(length, alphabet) {
    const bytes = new Uint8Array(length);
    crypto.getRandomValues(bytes);
    let out = "";
    for (const b of bytes) out += alphabet[b % alphabet.length];
    return out;
  }
  // A ULID: 48 bits of time, then randomness, in Crockford's base32.
  function newUlid() {
    let time = Date.now();
    let head = "";
    for (let i = 0; i < 10; i++) {
      head = CROCKFORD[time % 32] + head;
      time = Math.floor(time / 32);
    }
    return head + randomText(16, CROCKFORD);
  }

  const me = { id: newUlid(), key: randomText(22, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
               name: "Guest", joinedAt: Date.now() };

  // ---- state of the room as the host's events describe it ----

  const state = {
    transferId: null,
    ref: null,            // the screenshot reference
    intrinsic: null,      // {w, h}: the drawings' coordinate space
    image: null,          // a decoded ImageBitmap or HTMLImageElement
    imageUrl: null,
    chunks: null,         // {total, parts, count, target: "transfer" | "snapshot"}
    drawings: new Map(),  // id -> drawing object, in drawing order
    participants: new Map(),
    tradeData: null,
    lasers: new Map(),    // sender -> {points: [{x, y, t, start}], color, lineWidth}
    heardHost: false,
    ended: false,
  };

  function colorFromId(id) {
    let h = 5381;
    for (let i = 0; i < id.length; i++) h = (h * 33 + id.charCodeAt(i)) % 2147483648;
    return PALETTE[h % 6];
  }
  function rgba(argb, alpha) {
    const v = Number(argb) >>> 0;
    const a = alpha === undefined ? ((v >>> 24) & 255) / 255 : alpha;
    return "rgba(" + ((v >>> 16) & 255) + "," + ((v >>> 8) & 255) + "," + (v & 255) + "," + a + ")";
  }
  const num = (v, d) => (typeof v === "number" && isFinite(v) ? v : d);

  // ---- notices and the side panels ----

  function setStatus(text, kind) {
    const s = $("status");
    s.textContent = text;
    s.className = "status" + (kind ? " " + kind : "");
    $("live-dot").className = "dot" + (kind === "live" ? " live" : "");
  }
  function showNotice(title, text) {
    $("notice-title").textContent = title;
    $("notice-text").textContent = text || "";
    $("notice").hidden = false;
  }
  function hideNotice() { $("notice").hidden = true; }

  function renderParticipants() {
    const list = $("participants");
    list.textContent = "";
    const people = [...state.participants.values()].sort((a, b) => (b.isHost ? 1 : 0) - (a.isHost ? 1 : 0));
    for (const p of people) {
      const li = document.createElement("li");
      const dot = document.createElement("span");
      dot.className = "dot";
      dot.style.background = rgba(p.color === undefined ? colorFromId(p.id) : p.color, 1);
      const name = document.createElement("span");
      name.className = "name";
      name.textContent = p.name || "Viewer";
      li.append(dot, name);
      const tags = [];
      if (p.isHost) tags.push("Host");
      if (p.id === me.id) tags.push("You");
      if (!p.isHost && p.canDraw === false) tags.push("View only");
      if (tags.length) {
        const tag = document.createElement("span");
        tag.className = "tag";
        tag.textContent = tags.join(" · ");
        li.append(tag);
      }
      list.append(li);
    }
    $("participant-count").textContent = String(state.participants.size);
  }

  function renderTrade() {
    const panel = $("trade-panel");
    const t = state.tradeData;
    if (!t || typeof t !== "object") {
      panel.hidden = true;
      return;
    }
    panel.hidden = false;
    const header = t.header || {};
    $("trade-position").textContent =
      Number.isInteger(header.indexInList) && Number.isInteger(header.totalInList)
        ? header.indexInList + " of " + header.totalInList : "";
    $("trade-source").hidden = header.source !== "rithmic";
    const rows = $("trade-rows");
    rows.textContent = "";
    for (const row of Array.isArray(t.rows) ? t.rows : []) {
      if (!row || typeof row !== "object") continue;
      const dt = document.createElement("dt");
      dt.textContent = String(row.label ?? "");
      const dd = document.createElement("dd");
      if (Array.isArray(row.chips) && row.chips.length) {
        const chips = document.createElement("span");
        chips.className = "chips";
        for (const c of row.chips) {
          if (!c || typeof c !== "object") continue;
          const chip = document.createElement("span");
          chip.className = "chip";
          chip.textContent = String(c.label ?? "");
          chip.style.color = rgba(c.color, 1);
          chip.style.background = rgba(c.color, 0.18);
          if (c.badge && c.badge !== "none") {
            const badge = document.createElement("span");
            badge.className = "badge";
            badge.textContent = String(c.badge);
            chip.append(badge);
          }
          chips.append(chip);
        }
        dd.append(chips);
      } else {
        dd.textContent = String(row.display ?? "");
        if (typeof row.valueColor === "number") dd.style.color = rgba(row.valueColor, 1);
      }
      rows.append(dt, dd);
    }
  }

  // ---- the screenshot and its chunks ----

  function forgetImage() {
    if (state.imageUrl) URL.revokeObjectURL(state.imageUrl);
    state.image = null;
    state.imageUrl = null;
  }

  function base64Bytes(text) {
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  function expectChunks(ref, target) {
    forgetImage();
    state.chunks = null;
    if (!ref || ref.kind !== "bytes" || !Number.isInteger(ref.totalChunks) || ref.totalChunks < 0) return;
    // At most what the reference's own size needs, so a wrong count cannot hold much.
    const most = Math.ceil(num(ref.totalBytes, 0) / CHUNK_BYTES);
    if (ref.totalChunks > Math.max(most, 0) + 1 || ref.totalChunks > 4096) return;
    state.chunks = { total: ref.totalChunks, parts: new Array(ref.totalChunks), count: 0, target };
    if (ref.totalChunks === 0) finishImage();
  }

  function addChunk(idx, data, target) {
    const c = state.chunks;
    if (!c || c.target !== target || !Number.isInteger(idx) || idx < 0 || idx >= c.total || c.parts[idx]) return;
    try {
      c.parts[idx] = base64Bytes(String(data));
    } catch (e) {
      return;  // a slice that does not decode leaves the image incomplete
    }
    if (++c.count === c.total) finishImage();
  }

  function finishImage() {
    const c = state.chunks;
    state.chunks = null;
    if (!c || c.total === 0) return;
    const url = URL.createObjectURL(new Blob(c.parts));
    const img = new Image();
    img.onload = () => {
      if (state.imageUrl !== url) return;
      state.image = img;
      if (!state.intrinsic) state.intrinsic = { w: img.naturalWidth, h: img.naturalHeight };
      document.body.dataset.screenshot = "shown";
      draw();
    };
    forgetImage();
    state.imageUrl = url;
    img.src = url;
  }

  // ---- drawing ----

  function layout() {
    const rect = canvas.getBoundingClientRect();
    const dpr = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(rect.width * dpr)), h = Math.max(1, Math.round(rect.height * dpr));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    const iw = state.intrinsic ? state.intrinsic.w : 0, ih = state.intrinsic ? state.intrinsic.h : 0;
    if (!(iw > 0) || !(ih > 0)) return null;
    const pad = 16 * dpr;
    const scale = Math.min((w - 2 * pad) / iw, (h - 2 * pad) / ih);
    return { scale, x: (w - iw * scale) / 2, y: (h - ih * scale) / 2, iw, ih, w, h };
  }

  function strokeStyle(d) {
    ctx.strokeStyle = rgba(d.color, Math.min(1, Math.max(0, num(d.opacity, 100) / 100)));
    ctx.lineWidth = Math.max(0, num(d.lineWidth, 4));
    ctx.lineCap = "round";
    ctx.lineJoin = "round";
  }

  function point(p) { return p && typeof p === "object" ? { x: num(p.x, NaN), y: num(p.y, NaN) } : { x: NaN, y: NaN }; }

  function drawItem(d, view) {
    ctx.save();
    strokeStyle(d);
    const rotation = num(d.rotation, 0);
    switch (d.type) {
      case "pencil-permanent": {
        const pts = Array.isArray(d.points) ? d.points.map(point) : [];
        if (!pts.length) break;
        const box = [d.cx, d.cy, d.w, d.h].every((v) => typeof v === "number");
        let sx = 1, sy = 1;
        if (box) {
          ctx.translate(d.cx, d.cy);
          ctx.rotate(rotation);
          const fromW = d.startW ? d.startW : 1, fromH = d.startH ? d.startH : 1;
          sx = d.w / fromW;
          sy = d.h / fromH;
        }
        ctx.beginPath();
        pts.forEach((p, i) => (i ? ctx.lineTo(p.x * sx, p.y * sy) : ctx.moveTo(p.x * sx, p.y * sy)));
        if (pts.length === 1) ctx.lineTo(pts[0].x * sx + 0.01, pts[0].y * sy);
        ctx.stroke();
        break;
      }
      case "arrow": {
        const s = point(d.start), e = point(d.end);
        const theta = Math.atan2(e.y - s.y, e.x - s.x), dist = Math.hypot(e.x - s.x, e.y - s.y);
        const head = Math.min(Math.max(0.25 * dist, 2.5 * ctx.lineWidth), 0.9 * dist);
        const wing = Math.PI / 6;
        ctx.beginPath();
        ctx.moveTo(s.x, s.y);
        ctx.lineTo(e.x, e.y);
        ctx.moveTo(e.x - head * Math.cos(theta - wing), e.y - head * Math.sin(theta - wing));
        ctx.lineTo(e.x, e.y);
        ctx.lineTo(e.x - head * Math.cos(theta + wing), e.y - head * Math.sin(theta + wing));
        ctx.stroke();
        break;
      }
      case "line": {
        const s = point(d.start), e = point(d.end);
        ctx.beginPath();
        ctx.moveTo(s.x, s.y);
        ctx.lineTo(e.x, e.y);
        ctx.stroke();
        break;
      }
      case "horizontal-line":
      case "horizontal-ray": {
        const s = point(d.start);
        const left = -view.x / view.scale, right = (view.w - view.x) / view.scale;
        const inside = s.y >= 0 && s.y <= view.ih;
        let from = inside ? 0 : left, to = inside ? view.iw : right;
        if (d.type === "horizontal-ray") {
          const e = point(d.end);
          from = s.x;
          to = e.x >= s.x ? (inside ? view.iw : right) : (inside ? 0 : left);
        }
        ctx.beginPath();
        ctx.moveTo(from, s.y);
        ctx.lineTo(to, s.y);
        ctx.stroke();
        break;
      }
      case "rectangle": {
        ctx.translate(num(d.cx, 0), num(d.cy, 0));
        ctx.rotate(rotation);
        ctx.strokeRect(-num(d.w, 0) / 2, -num(d.h, 0) / 2, num(d.w, 0), num(d.h, 0));
        break;
      }
      case "text": {
        const iw = num(d.initialW, 0), ih = num(d.initialH, 0), size = num(d.fontSize, num(d.lineWidth, 16));
        if (!(iw > 0) || !(ih > 0) || !(size > 0)) break;
        ctx.translate(num(d.cx, 0), num(d.cy, 0));
        ctx.rotate(rotation);
        ctx.scale(num(d.w, iw) / iw, num(d.h, ih) / ih);
        ctx.fillStyle = rgba(d.color, Math.min(1, Math.max(0, num(d.opacity, 100) / 100)));
        ctx.font = "400 " + Math.min(size, 2000) + "px Geist, system-ui, sans-serif";
        ctx.textBaseline = "middle";
        String(d.text ?? "").split("\n").forEach((line, i) => {
          ctx.fillText(line, -iw / 2, -ih / 2 + (i + 0.5) * 1.2 * size);
        });
        break;
      }
      case "stretch": {
        const x = num(d.x, 0), width = num(d.width, 144), entry = num(d.entry, 0), stop = num(d.stop, 0), take = num(d.take, 0);
        const left = x - width / 2, right = x + width / 2;
        ctx.fillStyle = "rgba(239,68,68,0.12)";
        ctx.fillRect(left, Math.min(entry, stop), width, Math.abs(stop - entry));
        ctx.fillStyle = "rgba(16,185,129,0.12)";
        ctx.fillRect(left, Math.min(entry, take), width, Math.abs(take - entry));
        ctx.lineWidth = 1.5;
        for (const [y, color] of [[entry, "rgba(59,130,246,0.75)"], [stop, "rgba(239,68,68,0.75)"], [take, "rgba(16,185,129,0.75)"]]) {
          ctx.strokeStyle = color;
          ctx.beginPath();
          ctx.moveTo(left, y);
          ctx.lineTo(right, y);
          ctx.stroke();
        }
        let ratio = "0.00";
        if ((entry > stop) !== (entry > take)) {
          const risk = Math.abs(entry - stop);
          ratio = risk === 0 ? "\u221E" : (Math.abs(take - entry) / risk).toFixed(2);
        }
        const f = Math.min(80, Math.max(8, Math.trunc(num(d.lineWidth, 12))));
        ctx.font = "600 " + f + "px Geist, system-ui, sans-serif";
        const label = "RR: " + ratio, tw = ctx.measureText(label).width;
        ctx.fillStyle = "rgba(59,130,246,0.92)";
        ctx.beginPath();
        ctx.roundRect(right + 4, entry - 0.6 * f - 0.25 * f, tw + f, 1.2 * f + 0.5 * f, 0.4 * f);
        ctx.fill();
        ctx.fillStyle = "#FFFFFF";
        ctx.textBaseline = "middle";
        ctx.fillText(label, right + 4 + 0.5 * f, entry);
        break;
      }
      default:
        break;  // laser strokes and unknown kinds are not drawn
    }
    ctx.restore();
  }

  function drawLasers(view, now) {
    let alive = false;
    for (const [sender, trail] of state.lasers) {
      trail.points = trail.points.filter((p) => now - p.t <= LASER_LIFE_MS);
      if (!trail.points.length) {
        state.lasers.delete(sender);
        continue;
      }
      alive = true;
      const full = Math.max(0.25, num(trail.lineWidth, 4));
      ctx.lineCap = "round";
      for (let i = 0; i + 1 < trail.points.length; i++) {
        const p = trail.points[i], q = trail.points[i + 1];
        if (q.start) continue;
        const fade = Math.max(0, 1 - (now - p.t) / LASER_LIFE_MS);
        ctx.strokeStyle = rgba(trail.color, fade);
        ctx.lineWidth = Math.max(0.25, fade * full);
        ctx.beginPath();
        ctx.moveTo(p.x, p.y);
        ctx.lineTo(q.x, q.y);
        ctx.stroke();
      }
      const last = trail.points[trail.points.length - 1];
      ctx.fillStyle = rgba(trail.color, 1);
      ctx.beginPath();
      ctx.arc(last.x, last.y, full, 0, 2 * Math.PI);
      ctx.fill();
      const who = state.participants.get(sender);
      if (who && who.name) {
        ctx.font = "500 " + 12 / view.scale + "px Geist, system-ui, sans-serif";
        ctx.fillStyle = "#F5F5F7";
        ctx.textBaseline = "bottom";
        ctx.fillText(who.name, last.x + full + 4 / view.scale, last.y - full);
      }
    }
    return alive;
  }

  let frame = 0;
  function draw() {
    if (frame) return;
    frame = requestAnimationFrame(() => {
      frame = 0;
      const view = layout();
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, canvas.width, canvas.height);
      if (!view) return;
      ctx.setTransform(view.scale, 0, 0, view.scale, view.x, view.y);
      if (state.image) ctx.drawImage(state.image, 0, 0, view.iw, view.ih);
      for (const d of state.drawings.values()) {
        try {
          drawItem(d, view);
        } catch (e) {
          // a malformed drawing is passed over
        }
      }
      if (drawLasers(view, Date.now())) draw();
      document.body.dataset.drawings = String(state.drawings.size);
    });
  }
  window.addEventListener("resize", draw);

  // ---- events ----

  function putParticipant(p, fromSnapshot) {
    if (!p || typeof p.id !== "string") return;
    const old = state.participants.get(p.id) || {};
    state.participants.set(p.id, {
      id: p.id,
      name: typeof p.name === "string" ? p.name : old.name || "",
      joinedAt: p.joinedAt ?? old.joinedAt,
      color: typeof p.color === "number" ? p.color : old.color ?? colorFromId(p.id),
      canDraw: fromSnapshot ? p.canDraw !== false : old.canDraw !== false,
      isHost: fromSnapshot ? p.isHost === true : old.isHost === true,
    });
  }

  function setDrawings(list) {
    state.drawings.clear();
    for (const d of Array.isArray(list) ? list : []) {
      if (d && typeof d === "object" && typeof d.id === "string") state.drawings.set(d.id, d);
    }
  }

  function heardHost() {
    if (state.heardHost) return;
    state.heardHost = true;
    hideNotice();
  }

  function apply(e) {
    const type = e.t ?? e.type;
    if (typeof type !== "string" || typeof e.sender !== "string" || e.sender === me.id) return;
    if ((type === "state:snapshot" || type === "state:snapshot:chunk") && e.to !== me.id) return;
    switch (type) {
      case "peer:hello":
        putParticipant({ id: e.sender, name: e.name, joinedAt: e.joinedAt }, false);
        renderParticipants();
        break;
      case "peer:leave":
        state.participants.delete(e.sender);
        state.lasers.delete(e.sender);
        renderParticipants();
        draw();
        break;
      case "state:snapshot":
        heardHost();
        state.ref = e.screenshot || null;
        state.intrinsic = typeof e.intrinsicWidth === "number" && typeof e.intrinsicHeight === "number"
          ? { w: e.intrinsicWidth, h: e.intrinsicHeight } : null;
        setDrawings(e.drawings);
        state.tradeData = e.tradeData || null;
        for (const p of Array.isArray(e.participants) ? e.participants : []) putParticipant(p, true);
        state.transferId = null;
        expectChunks(state.ref, "snapshot");
        renderParticipants();
        renderTrade();
        draw();
        break;
      case "state:snapshot:chunk":
        addChunk(e.idx, e.data, "snapshot");
        break;
      case "screenshot:set:meta":
        heardHost();
        state.transferId = typeof e.transferId === "string" ? e.transferId : null;
        state.ref = e.screenshot || null;
        state.intrinsic = { w: num(e.intrinsicWidth, 0), h: num(e.intrinsicHeight, 0) };
        state.drawings.clear();
        expectChunks(state.ref, "transfer:" + state.transferId);
        draw();
        break;
      case "screenshot:set:chunk":
        if (e.transferId === state.transferId) addChunk(e.idx, e.data, "transfer:" + state.transferId);
        break;
      case "screenshot:clear":
        state.transferId = null;
        state.ref = null;
        state.intrinsic = null;
        state.chunks = null;
        state.drawings.clear();
        forgetImage();
        delete document.body.dataset.screenshot;
        draw();
        break;
      case "annotation:add":
      case "annotation:update":
        if (e.drawing && typeof e.drawing === "object" && typeof e.drawing.id === "string") {
          state.drawings.set(e.drawing.id, e.drawing);
          draw();
        }
        break;
      case "annotation:delete":
        state.drawings.delete(e.id);
        draw();
        break;
      case "annotation:clear":
        state.drawings.clear();
        draw();
        break;
      case "laser:point": {
        const x = num(e.x, NaN), y = num(e.y, NaN);
        if (!isFinite(x) || !isFinite(y)) break;
        const trail = state.lasers.get(e.sender) || { points: [] };
        trail.color = e.color;
        trail.lineWidth = e.lineWidth;
        trail.points.push({ x, y, t: Date.now(), start: e.start === true });
        if (trail.points.length > 512) trail.points.splice(0, trail.points.length - 512);
        state.lasers.set(e.sender, trail);
        draw();
        break;
      }
      case "perm:set": {
        const p = state.participants.get(e.target);
        if (p && typeof e.canDraw === "boolean") p.canDraw = e.canDraw;
        renderParticipants();
        break;
      }
      case "perm:set:all":
        if (typeof e.canDraw === "boolean") for (const p of state.participants.values()) p.canDraw = e.canDraw;
        renderParticipants();
        break;
      case "trade:data:set":
        state.tradeData = e.payload || null;
        renderTrade();
        break;
      case "trade:data:clear":
        state.tradeData = null;
        renderTrade();
        break;
      default:
        break;
    }
  }

  // ---- the socket ----

  const roomId = location.hash.replace(/^#/, "");
  let attempts = 0;
  let socket = null;

  function relayAddress() {
    const url = new URL("relay/v1/rooms/" + roomId, location.href);
    url.protocol = location.protocol === "https:" ? "wss:" : "ws:";
    url.hash = "";
    url.search = "?key=" + encodeURIComponent(me.key);
    return url.href;
  }

  function endSession(lateJoin) {
    state.ended = true;
    setStatus("Session ended", "ended");
    if (lateJoin) {
      showNotice("Session ended", "This live session ended before you opened the link.");
    } else {
      showNotice("Session ended", "The host ended this live session.");
    }
    document.body.dataset.ended = "true";
  }

  function connect() {
    setStatus(attempts ? "Reconnecting…" : "Connecting…", "");
    let opened = false;
    socket = new WebSocket(relayAddress());
    socket.onopen = () => {
      opened = true;
      attempts = 0;
      setStatus("Live", "live");
      putParticipant({ id: me.id, name: me.name, joinedAt: me.joinedAt }, false);
      renderParticipants();
      socket.send(JSON.stringify({ t: "peer:hello", sender: me.id, name: me.name, joinedAt: me.joinedAt }));
      if (!state.heardHost) showNotice("Waiting for the host…", "The screenshot appears as soon as the host shares it.");
    };
    socket.onmessage = (m) => {
      if (typeof m.data !== "string" || m.data.length > 2 * 1024 * 1024) return;
      let e;
      try {
        e = JSON.parse(m.data);
      } catch (err) {
        return;
      }
      if (e && typeof e === "object" && !Array.isArray(e)) apply(e);
    };
    socket.onclose = (c) => {
      socket = null;
      if (c.code === 1000 && c.reason === "Session ended") {
        endSession(!state.heardHost);
        return;
      }
      if (c.code === 1008) {
        setStatus("Cannot join", "error");
        showNotice("Cannot join this session", c.reason || "The relay refused this viewer.");
        return;
      }
      // Dropped: others stay listed only until the room tells again who is there.
      for (const id of [...state.participants.keys()]) if (id !== me.id) state.participants.delete(id);
      renderParticipants();
      const delay = RECONNECT_MS[Math.min(attempts, RECONNECT_MS.length - 1)];
      attempts = opened ? 0 : attempts + 1;
      setStatus("Reconnecting…", "");
      setTimeout(connect, delay);
    };
  }

  window.addEventListener("hashchange", () => location.reload());

  if (!ROOM_ID.test(roomId)) {
    setStatus("Not a session link", "error");
    showNotice("This is not a live session link",
               "A live session link ends in # and the 10 letters and digits of its room. Ask the host to send it again.");
    document.body.dataset.badLink = "true";
  } else {
    connect();
  }
})();
