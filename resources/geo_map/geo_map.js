// The map page of the Geographic Location dialog: a Leaflet map of the imagery service with a
// pin, and the location, coordinate system, drawing unit, time zone and map type the user
// chooses, reported to the host through its "Kv_Geo" object.
(function () {
  "use strict";

  const $ = (id) => document.getElementById(id);
  const ui = {
    map: $("map"), hint: $("map-hint"), offline: $("offline"), offlineText: $("offline-text"), useMap: $("use-map"),
    mapError: $("map-error"), mapTypes: document.querySelector(".map-types"),
    latitude: $("latitude"), longitude: $("longitude"), elevation: $("elevation"),
    latitudeError: $("latitude-error"), longitudeError: $("longitude-error"), elevationError: $("elevation-error"),
    system: $("coordinate-system"), systemDetail: $("cs-detail"), unit: $("unit"), timezone: $("timezone"),
    terms: $("terms"), status: $("status"), help: $("help"), cancel: $("cancel"), ok: $("ok"),
  };

  // ---- the host ----

  const host = window.draxelHost ? window.draxelHost.object("Kv_Geo") : null;
  let callsInFlight = 0;
  const idleWaiters = [];

  function settleCheck() {
    if (callsInFlight === 0 && !state.tilesLoading) idleWaiters.splice(0).forEach((resolve) => resolve(true));
  }

  // One call of the bridge: the argument object goes as JSON text, the answer comes back parsed
  // (null when the method answers nothing).
  async function call(method, argument) {
    if (!host) throw new Error("This page runs inside the Geographic Location dialog.");
    callsInFlight++;
    try {
      const text = await host.call(method, argument === undefined ? "" : JSON.stringify(argument));
      return text ? JSON.parse(text) : null;
    } finally {
      callsInFlight--;
      settleCheck();
    }
  }

  // ---- state ----

  const state = {
    query: {},
    lat: null, lon: null, elevation: 0,
    csId: "", systems: [],
    mapType: "Aerial",
    online: false,
    tilesLoading: false,
    mapStart: Promise.resolve(),
    queue: Promise.resolve(),
    // Counts the dialog's runs on this page and the closes asked for: an OK still waiting for
    // the queue when either moves on belongs to nobody and is dropped. Once a close is asked
    // for, OK waits for the next run.
    run: 0,
    closing: false,
    zones: [],
    zoneChosen: false,
  };

  // Steps that report to the host run one after the other, so OK sees the last report.
  function enqueue(step) {
    state.queue = state.queue.then(step).catch((error) => showStatus(error.message || String(error)));
    return state.queue;
  }

  function showStatus(text) { ui.status.textContent = text || ""; }

  function parseQuery(search) {
    const q = {};
    new URLSearchParams(search).forEach((value, key) => { q[key] = value; });
    return q;
  }

  function numberOf(text) {
    if (text === undefined || text === null || text === "") return null;
    const v = Number(text);
    return Number.isFinite(v) ? v : null;
  }

  // ---- the map ----

  const map = L.map(ui.map, { zoomControl: true, worldCopyJump: true, minZoom: 1, maxZoom: 21, fadeAnimation: false })
    .setView([20, 0], 2);
  const pinIcon = L.divIcon({
    className: "pin",
    html: '<svg viewBox="0 0 30 42" aria-hidden="true"><path d="M15 1C7.3 1 1 7.2 1 14.9 1 25.4 15 41 15 41s14-15.6 14-26.1C29 7.2 22.7 1 15 1z" fill="#d93025" stroke="#8c1b14" stroke-width="1.5"/><circle cx="15" cy="15" r="5.2" fill="#fff"/></svg>',
    iconSize: [30, 42],
    iconAnchor: [15, 41],
  });
  let pin = null;
  const layers = {};

  function quadKey(x, y, z) {
    let key = "";
    for (let i = z; i > 0; i--) {
      const mask = 1 << (i - 1);
      key += String((x & mask ? 1 : 0) + (y & mask ? 2 : 0));
    }
    return key;
  }

  const ImageryLayer = L.TileLayer.extend({
    initialize(resource, options) {
      this._resource = resource;
      this._turn = 0;
      L.TileLayer.prototype.initialize.call(this, "", options);
    },
    getTileUrl(coords) {
      const subdomains = this._resource.imageUrlSubdomains || [];
      const subdomain = subdomains.length ? subdomains[this._turn++ % subdomains.length] : "";
      return String(this._resource.imageUrl)
        .replace("{subdomain}", subdomain)
        .replace("{quadkey}", quadKey(coords.x, coords.y, coords.z))
        .replace("{culture}", encodeURIComponent(state.query.culture || "en-US"));
    },
  });

  const imagerySets = { Aerial: "Aerial", Road: "Road", Hybrid: "AerialWithLabels" };

  async function loadMetadata(set, key) {
    const config = window.geoMapConfig || {};
    if (!config.metadataHost) throw new Error("No imagery service is set up for the map.");
    const timeout = numberOf(state.query.time_out) || 16000;
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), timeout);
    try {
      const url = "https://" + config.metadataHost + "/REST/v1/Imagery/Metadata/" + set +
        "?format=jpeg&include=ImageryProviders&output=json&key=" + encodeURIComponent(key);
      const answer = await fetch(url, { signal: abort.signal, credentials: "omit" });
      if (!answer.ok) throw new Error("The map service answered " + answer.status + ".");
      const metadata = await answer.json();
      const resource = metadata.resourceSets && metadata.resourceSets[0] && metadata.resourceSets[0].resources &&
        metadata.resourceSets[0].resources[0];
      if (!resource || typeof resource.imageUrl !== "string") throw new Error("The map service sent no map.");
      return resource;
    } finally {
      clearTimeout(timer);
    }
  }

  function attributionOf(resource) {
    const names = (resource.imageryProviders || []).map((p) => p.attribution).filter((a) => typeof a === "string");
    const escape = (s) => s.replace(/[&<>"]/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" }[c]));
    return names.map(escape).join(" | ");
  }

  async function startOnlineMap() {
    ui.mapError.hidden = true;
    const answer = await call("getMapProviderKey", {});
    const key = answer && answer.mapproviderkey;
    if (!key) throw new Error("The map service has no key: the map cannot be shown.");
    const sets = Object.keys(imagerySets);
    const resources = await Promise.all(sets.map((type) => loadMetadata(imagerySets[type], key)));
    sets.forEach((type, i) => {
      const r = resources[i];
      const layer = new ImageryLayer(r, {
        tileSize: r.imageWidth || 256,
        minNativeZoom: r.zoomMin || 1,
        maxNativeZoom: r.zoomMax || 21,
        maxZoom: 21,
        attribution: attributionOf(r),
      });
      layer.on("loading", () => { state.tilesLoading = true; });
      layer.on("load", () => { state.tilesLoading = false; settleCheck(); });
      layers[type] = layer;
    });
    state.online = true;
    ui.map.classList.remove("is-hidden");
    ui.mapTypes.classList.remove("is-hidden");
    ui.hint.classList.toggle("is-hidden", pin !== null);
    ui.offline.hidden = true;
    map.invalidateSize();
    showMapType(state.mapType);
  }

  function showMapType(type) {
    if (!layers[type]) type = "Aerial";
    state.mapType = type;
    document.querySelectorAll(".map-type").forEach((b) => {
      const active = b.dataset.type === type;
      b.classList.toggle("is-active", active);
      b.setAttribute("aria-checked", active ? "true" : "false");
    });
    if (!state.online) return;
    Object.keys(layers).forEach((t) => { if (t !== type && map.hasLayer(layers[t])) map.removeLayer(layers[t]); });
    if (!map.hasLayer(layers[type])) {
      state.tilesLoading = true;
      layers[type].addTo(map);
    }
  }

  function showOffline(text) {
    state.online = false;
    ui.map.classList.add("is-hidden");
    ui.mapTypes.classList.add("is-hidden");
    ui.hint.classList.add("is-hidden");
    ui.offline.hidden = false;
    if (text) ui.offlineText.textContent = text;
  }

  function showMapError(error) {
    ui.mapError.textContent = (error && error.message ? error.message : String(error)) +
      " You can still type the latitude, longitude and elevation.";
    ui.mapError.hidden = false;
  }

  // ---- the location ----

  function setPin(lat, lon, pan) {
    const where = L.latLng(lat, lon);
    if (!pin) {
      pin = L.marker(where, { icon: pinIcon, draggable: true, keyboard: false, title: "Location" }).addTo(map);
      pin.on("dragend", () => {
        const p = pin.getLatLng().wrap();
        placeChosen(p.lat, p.lng, false);
      });
    } else {
      pin.setLatLng(where);
    }
    ui.hint.classList.add("is-hidden");
    if (pan) map.setView(where, Math.max(map.getZoom(), 15));
  }

  function setInvalid(input, message, invalid) {
    input.classList.toggle("is-invalid", invalid);
    message.hidden = !invalid;
  }

  // The host writes degrees the way the drawing shows them.
  async function shownAngle(degrees, limit) {
    const r = await call("convertAngleStringToFloat",
      { angle: degrees.toFixed(8), maxmiumInDegree: limit, minimumInDegree: -limit });
    return r && r.isvalid ? r.degreevaluegeolatlongformat : degrees.toFixed(6);
  }

  function systemLabel(cs) { return cs.description ? cs.description + " (" + cs.id + ")" : cs.id; }

  function fillSystems(systems) {
    state.systems = systems;
    ui.system.innerHTML = "";
    if (!systems.length) {
      ui.system.appendChild(new Option("No coordinate system covers this place", ""));
      ui.system.disabled = true;
      state.csId = "";
      showSystemDetail();
      return;
    }
    systems.forEach((cs) => ui.system.appendChild(new Option(systemLabel(cs), cs.id)));
    const wanted = systems.find((cs) => cs.id === state.csId) || systems.find((cs) => cs.id === state.query.curCSId) ||
      systems[0];
    state.csId = wanted.id;
    ui.system.value = wanted.id;
    ui.system.disabled = false;
    showSystemDetail();
  }

  function showSystemDetail() {
    const cs = state.systems.find((s) => s.id === state.csId);
    ui.systemDetail.textContent = cs ? [cs.id, cs.unit, cs.referenceto].filter(Boolean).join(" \u00b7 ") : "";
  }

  function report() {
    if (state.lat === null || state.lon === null) return Promise.resolve();
    return call("updateLocationAndCoordinateSystem", {
      latitude: state.lat, longitude: state.lon, elevation: state.elevation, coordinateSystemId: state.csId,
    });
  }

  // A new place for the pin: the fields, the systems that cover it, and a report.
  function placeAt(lat, lon, pan, fromFields) {
    state.lat = lat;
    state.lon = lon;
    setPin(lat, lon, pan);
    ui.ok.disabled = false;
    return enqueue(async () => {
      if (!fromFields) {
        const [latText, lonText] = await Promise.all([shownAngle(lat, 90), shownAngle(lon, 180)]);
        if (state.lat === lat && state.lon === lon) {
          ui.latitude.value = latText;
          ui.longitude.value = lonText;
          setInvalid(ui.latitude, ui.latitudeError, false);
          setInvalid(ui.longitude, ui.longitudeError, false);
        }
      }
      const answer = await call("filterCoordinateSystem", { latitude: lat, longitude: lon });
      if (state.lat !== lat || state.lon !== lon) return;
      fillSystems((answer && answer.coords_system) || []);
      await report();
      showStatus("");
    });
  }

  // "48d51'30\"N", "48°51′30″ N", "-48.5": the host reads degrees with d, ' and "; the page
  // takes the hemisphere letters and the usual signs off first.
  function angleText(text, positive, negative) {
    let t = String(text).trim().toUpperCase().replace(/\u00b0|º/g, "d").replace(/[\u2032\u2019]/g, "'")
      .replace(/[\u2033\u201d]/g, '"').replace(/''/g, '"').replace(/\s+/g, "").replace(/D/g, "d");
    let sign = "";
    const last = t.slice(-1), first = t.slice(0, 1);
    if (last === positive || last === negative) { sign = last === negative ? "-" : ""; t = t.slice(0, -1); }
    else if (first === positive || first === negative) { sign = first === negative ? "-" : ""; t = t.slice(1); }
    if (sign && (t.startsWith("-") || t.startsWith("+"))) return null;
    return sign + t;
  }

  async function readAngle(input, error, positive, negative, limit) {
    const text = angleText(input.value, positive, negative);
    if (!text) { setInvalid(input, error, true); return null; }
    const r = await call("convertAngleStringToFloat", { angle: text, maxmiumInDegree: limit, minimumInDegree: -limit });
    const valid = !!(r && r.isvalid);
    setInvalid(input, error, !valid);
    return valid ? r.degreevalue : null;
  }

  async function coordinatesTyped() {
    const lat = ui.latitude.value.trim() ? await readAngle(ui.latitude, ui.latitudeError, "N", "S", 90) : null;
    const lon = ui.longitude.value.trim() ? await readAngle(ui.longitude, ui.longitudeError, "E", "W", 180) : null;
    if (lat === null || lon === null) return;
    if (lat === state.lat && lon === state.lon) return;
    // Queued behind this step, not awaited by it.
    placeChosen(lat, lon, true, true);
  }

  async function elevationTyped() {
    const r = await call("convertFloatStringToFloat", { floatstr: ui.elevation.value.trim() });
    const valid = !!(r && r.isvalid);
    setInvalid(ui.elevation, ui.elevationError, !valid);
    if (!valid) return;
    state.elevation = r.floatvalue;
    await report();
  }

  // ---- lists ----

  async function loadUnits() {
    const r = await call("getUnits", {});
    ui.unit.innerHTML = "";
    (r.units || []).forEach((u) => ui.unit.appendChild(new Option(u.unitdesc, String(u.unitvalue))));
    ui.unit.value = String(r.defaultunit);
    if (ui.unit.selectedIndex < 0) ui.unit.selectedIndex = 0;
  }

  async function loadTimeZones() {
    const r = await call("getTimeZones", {});
    state.zones = r.alltimezones || [];
    ui.timezone.innerHTML = "";
    (r.alltimezones || []).forEach((z) => ui.timezone.appendChild(new Option(z.desc, String(z.timezone))));
    selectTimeZone();
  }

  function selectTimeZone() {
    const code = state.query.timezone;
    if (code !== undefined && [...ui.timezone.options].some((o) => o.value === code)) ui.timezone.value = code;
  }

  // The zone the host gives a longitude: its hour band is longitude / 15 rounded half away
  // from zero, and the first zone of the host's list whose whole hours are that band is it.
  function zoneForLongitude(lon) {
    const band = lon > 0 ? Math.trunc((lon + 7.5) / 15) : Math.trunc((7.5 - lon) / -15);
    const zone = state.zones.find((z) => Math.trunc(z.offset) === band);
    return zone ? String(zone.timezone) : null;
  }

  // A place the user chose: unless a time zone was chosen in this run, the place's own.
  function placeChosen(lat, lon, pan, fromFields) {
    if (!state.zoneChosen) {
      const code = zoneForLongitude(lon);
      if (code !== null && [...ui.timezone.options].some((o) => o.value === code)) ui.timezone.value = code;
    }
    return placeAt(lat, lon, pan, fromFields);
  }

  async function unitChosen() {
    const r = await call("listDrawingUnitsOnChanged", { unit: ui.unit.value });
    if (r && r.unit > 0 && r.unit <= ui.unit.options.length) ui.unit.selectedIndex = r.unit - 1;
  }

  // ---- what the query says ----

  function applyQuery(query, refresh) {
    state.query = query;
    state.run++;
    state.closing = false;
    state.zoneChosen = false;
    state.csId = query.curCSId || "";
    const lat = numberOf(query.lat), lon = numberOf(query.long);
    const elevation = numberOf(query.elevation);
    state.elevation = elevation === null ? 0 : elevation;
    ui.elevation.value = String(state.elevation);
    setInvalid(ui.elevation, ui.elevationError, false);
    if (refresh) selectTimeZone();
    if (lat !== null && lon !== null) {
      map.setView([lat, lon], 15);
      placeAt(lat, lon, false);
    } else {
      state.lat = state.lon = null;
      if (pin) { map.removeLayer(pin); pin = null; }
      ui.latitude.value = ui.longitude.value = "";
      ui.ok.disabled = true;
      ui.hint.classList.toggle("is-hidden", !state.online);
      map.setView([20, 0], 2);
    }
    const offline = query.force_offline === "1";
    if (offline) {
      showOffline("You can still type the latitude, longitude and elevation of the location.");
    } else if (!state.online) {
      state.mapStart = startOnlineMap().catch(showMapError);
    }
  }

  // ---- buttons ----

  async function accept() {
    if (state.closing) return;
    ui.ok.disabled = true;
    const run = state.run;
    try {
      await state.queue;
      // Closed (or shown again for another run) meanwhile: this OK is nobody's any more.
      if (run !== state.run) return;
      const b = map.getBounds();
      const nw = b.getNorthWest().wrap(), se = b.getSouthEast().wrap();
      await call("geoLocationMapDlgInvokeOk", {
        timezone: Number(ui.timezone.value) || 0,
        unit: Number(ui.unit.value) || 0,
        mapType: state.mapType,
        northwestLat: nw.lat, northwestLong: nw.lng, southeastLat: se.lat, southeastLong: se.lng,
      });
    } catch (error) {
      ui.ok.disabled = false;
      showStatus(error.message || String(error));
    }
  }

  function cancel() {
    state.run++;
    state.closing = true;
    return call("geoLocationMapDlgInvokeCancel").catch(() => { state.closing = false; });
  }

  map.on("click", (event) => {
    const p = event.latlng.wrap();
    placeChosen(p.lat, p.lng, false);
  });
  document.querySelectorAll(".map-type").forEach((b) => b.addEventListener("click", () => showMapType(b.dataset.type)));
  ui.latitude.addEventListener("change", () => enqueue(coordinatesTyped));
  ui.longitude.addEventListener("change", () => enqueue(coordinatesTyped));
  ui.elevation.addEventListener("change", () => enqueue(elevationTyped));
  [ui.latitude, ui.longitude, ui.elevation].forEach((input) =>
    input.addEventListener("keydown", (event) => { if (event.key === "Enter") input.blur(); }));
  ui.system.addEventListener("change", () => {
    state.csId = ui.system.value;
    showSystemDetail();
    enqueue(report);
  });
  ui.unit.addEventListener("change", () => enqueue(unitChosen));
  ui.timezone.addEventListener("change", () => { state.zoneChosen = true; });
  ui.useMap.addEventListener("click", async () => {
    ui.useMap.disabled = true;
    try {
      const r = await call("forceUseMap");
      if (r && r.canUseMap) {
        state.mapStart = startOnlineMap();
        await state.mapStart;
      } else {
        showOffline("Online maps are not available now. You can still type the latitude, longitude and elevation.");
      }
    } catch (error) {
      showMapError(error);
    } finally {
      ui.useMap.disabled = false;
    }
  });
  ui.terms.addEventListener("click", (event) => {
    event.preventDefault();
    call("geoLocationMapDlgInvokeTermsLink").catch(() => {});
  });
  ui.help.addEventListener("click", () => call("geoLocationMapDlgInvokeHelp").catch(() => {}));
  ui.cancel.addEventListener("click", cancel);
  ui.ok.addEventListener("click", accept);
  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape") cancel();
    if (event.key === "F1") { event.preventDefault(); call("geoLocationMapDlgInvokeHelp").catch(() => {}); }
  });

  // ---- what the host calls ----

  window.closeDialog = cancel;
  window.updateDialogWithoutReload = (argument) => {
    const url = argument && argument.url ? String(argument.url) : "";
    const at = url.indexOf("?");
    applyQuery(parseQuery(at >= 0 ? url.slice(at) : ""), true);
  };

  // ---- start ----

  const ready = (async () => {
    if (!host) {
      showStatus("This page runs inside the Geographic Location dialog.");
      ui.ok.disabled = true;
      return false;
    }
    call("setDialogTitle", { dialogTitle: document.title }).catch(() => {});
    applyQuery(parseQuery(window.location.search), false);
    await Promise.all([loadUnits(), loadTimeZones()]);
    return true;
  })().catch((error) => {
    showStatus(error.message || String(error));
    return false;
  });

  // For the host's tests and sessions: what the page shows, and when it is done.
  window.geoMap = {
    map,
    ready,
    whenSettled() {
      return Promise.all([state.queue, state.mapStart.catch(() => {})]).then(() => new Promise((resolve) => {
        idleWaiters.push(resolve);
        settleCheck();
      }));
    },
    state() {
      return {
        lat: state.lat, lon: state.lon, elevation: state.elevation, csId: state.csId, mapType: state.mapType,
        online: state.online, systems: state.systems.map((s) => s.id), pinned: pin !== null,
        timezone: ui.timezone.value, unit: ui.unit.value, offlineShown: !ui.offline.hidden,
        mapError: ui.mapError.hidden ? "" : ui.mapError.textContent,
      };
    },
  };
})();
