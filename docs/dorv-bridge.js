// dorv-bridge.js: a minimal page side of the SDK's scene bridge (docs/scenes.md).
// A scene page includes it, sends calls with dorv.call(...) and sets the
// dorv.on... handlers it needs. The engine calls the functions below.
var dorv = {
  apiLevel: 18,
  pending: [],

  // Queues one call and asks the host to fetch the queue. Parameter values
  // are percent-encoded here, so a ";" in a value cannot split the call.
  call: function (family, command, parameters) {
    var url = 'dorv://' + family + (command ? '/' + command : '');
    var query = [];
    for (var key in (parameters || {}))
      query.push(encodeURIComponent(key) + '=' + encodeURIComponent(String(parameters[key])));
    if (query.length) url += '/?' + query.join('&');
    this.pending.push(url);
    window.location = 'dorv://requestspending';
  },
  // The host's side of "dorv://requestspending": the queued calls joined by ";".
  flush: function () {
    var text = this.pending.join(';');
    this.pending = [];
    return text;
  },
  // A call whose answer comes back through dorv.CallbackInterface.
  ask: function (family, command, parameters, answer) {
    var p = parameters || {};
    p.callbackid = dorv.CallbackInterface.add(answer);
    this.call(family, command, p);
  },
  // Tells the engine the page is ready: held events follow.
  ready: function () { this.call('dorvready', '', { apilevel: this.apiLevel }); },

  // Handlers a page sets (each optional).
  onObjectEvent: null,   // (objectId, event, argument)
  onSceneEvent: null,    // (event, argument)
  onMediaEvent: null,    // (id, event)
  onGestureEvent: null,  // (state, group, objectIds)
  onError: null,         // (text)
  onLog: null            // (text)
};

dorv.Events = {
  Object: { ONLOAD: 'ONLOAD', ONREADY: 'ONREADY', ONVISIBLE: 'ONVISIBLE', ONINVISIBLE: 'ONINVISIBLE',
            ONTOUCHSTARTED: 'ONTOUCHSTARTED', ONTOUCHENDED: 'ONTOUCHENDED',
            ONANIMATIONENDED: 'ONANIMATIONENDED', ONMOVIEENDED: 'ONMOVIEENDED',
            ONTRANSLATED: 'ONTRANSLATED', ONSCALED: 'ONSCALED', ONROTATED: 'ONROTATED' },
  Scene: { ONREADY: 'ONREADY', ONTRACKING: 'ONTRACKING', ONLOCATIONUPDATE: 'ONLOCATIONUPDATE',
           ONVISUALSEARCHRESULT: 'ONVISUALSEARCHRESULT' },
  Media: { ONCLOSED: 'ONCLOSED', ONSOUNDPLAYBACKCOMPLETE: 'ONSOUNDPLAYBACKCOMPLETE',
           WEBSITE_CLOSED: 0, VIDEO_CLOSED: 1, SOUND_COMPLETE: 2, CALENDAREVENT_DONE: 3 },
  GestureHandler: { TRANSLATING_START: 0, TRANSLATING_END: 1, SCALING_START: 3, SCALING_END: 4,
                    ROTATING_START: 6, ROTATING_END: 7 },
  callObjectEvent: function (id, event, argument) { if (dorv.onObjectEvent) dorv.onObjectEvent(id, event, argument); },
  callSceneEvent: function (event, argument) { if (dorv.onSceneEvent) dorv.onSceneEvent(event, argument); },
  callMediaEvent: function (id, event) { if (dorv.onMediaEvent) dorv.onMediaEvent(id, event); },
  callGlobalMediaEvent: function (event, id) { if (dorv.onMediaEvent) dorv.onMediaEvent(id, event); },
  callGestureEvent: function (state, group, ids) { if (dorv.onGestureEvent) dorv.onGestureEvent(state, group, ids); }
};

dorv.CallbackInterface = {
  next: 1,
  functions: {},
  add: function (f) { var id = 'cb' + (this.next++); this.functions[id] = f; return id; },
  callCallbackFunction: function (id) {
    var f = this.functions[id];
    delete this.functions[id];
    if (f) f.apply(null, Array.prototype.slice.call(arguments, 1));
  },
  callCallbackFunctionWithoutRemoving: function (id) {
    var f = this.functions[id];
    if (f) f.apply(null, Array.prototype.slice.call(arguments, 1));
  },
  removeCallbackFunction: function (id) { delete this.functions[id]; }
};

dorv.Debug = {
  error: function (text) { if (dorv.onError) dorv.onError(text); },
  log: function (text) { if (dorv.onLog) dorv.onLog(text); }
};

// The values the engine builds in its answers and events.
dorv.Vector2D = function (x, y) { this.x = x; this.y = y; };
dorv.Vector3D = function (x, y, z) { this.x = x; this.y = y; this.z = z; };
dorv.Rotation = function (x, y, z, w) { this.x = x; this.y = y; this.z = z; this.w = w; };
dorv.LLA = function (latitude, longitude, altitude, accuracy) {
  this.latitude = latitude; this.longitude = longitude; this.altitude = altitude; this.accuracy = accuracy;
};
dorv.TrackingValues = function (tx, ty, tz, qx, qy, qz, qw, quality, coordinateSystemID, type, state, extra,
                                cosName) {
  this.translation = new dorv.Vector3D(tx, ty, tz);
  this.rotation = new dorv.Rotation(qx, qy, qz, qw);
  this.quality = quality;
  this.coordinateSystemID = coordinateSystemID;
  this.type = type;
  this.state = state;
  this.extra = extra;  // a dorv.LLA, or the sensor's text (a code's content)
  this.cosName = cosName;
};
dorv.MovieTextureStatus = function (status, position) { this.status = status; this.position = position; };
dorv.Image = function (base64Jpeg, width, height, originIsUpperLeft) {
  this.data = base64Jpeg; this.width = width; this.height = height; this.originIsUpperLeft = originIsUpperLeft;
};
dorv.VisualSearchResult = function (name, metadata) { this.name = name; this.metadata = metadata; };
dorv.Tracking = { MARKER: 'MARKER', MARKERLESS_2D: 'MARKERLESS_2D', MARKERLESS_3D: 'MARKERLESS_3D', GPS: 'GPS',
                  LLA_MARKER: 'LLA_MARKER', BARCODE_QR: 'BARCODE_QR', OTHER: 'OTHER',
                  STATE_NOTTRACKING: 'NOTTRACKING', STATE_TRACKING: 'TRACKING', STATE_INITIALIZED: 'INITIALIZED',
                  STATE_REGISTERED: 'REGISTERED', STATE_INITIALIZATION_FAILED: 'INITIALIZATION_FAILED' };
dorv.CameraType = { TRACKING: 'ECT_TRACKING', RENDERING_MONO: 'ECT_RENDERING_MONO',
                    RENDERING_STEREO_LEFT: 'ECT_RENDERING_STEREO_LEFT',
                    RENDERING_STEREO_RIGHT: 'ECT_RENDERING_STEREO_RIGHT', ALL: 'ECT_ALL' };
