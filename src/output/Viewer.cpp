/*
 * Assembles the web page that shows a tiled map in a browser, and writes the Leaflet files the
 * page loads. The page is a chain of constant HTML and script pieces with JSON put between them,
 * so each piece begins where the one before stops, often in the middle of a statement. ViewerPage
 * joins them for one map. FacetsViewerPage puts a list of maps in front, lets the script choose
 * one as MAP and MARKERS, and then runs the same viewer code followed by a facet switch.
 * WriteViewerAssets is separate and fills the leaflet folder that the page's relative links point
 * to.
 */
#include "output/Viewer.h"

#include <sys/stat.h>

#include "output/MapTarget.h"

namespace {

// The map's description goes into the page itself: a page opened from the file system
// may not fetch map.json.
const char PAGE_HEAD[] = R"(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Varnel map</title>
<link rel="stylesheet" href="leaflet/leaflet.css">
<style>
html, body, #map { margin: 0; width: 100%; height: 100%; background: #000; }
.cell-readout { background: rgba(0, 0, 0, 0.7); color: #fff; padding: 2px 6px;
  font: 13px monospace; }
/* Past the deepest zoom each image pixel is a square of screen pixels, not a blur. */
.leaflet-tile { image-rendering: pixelated; }
.search { background: #fff; padding: 4px; font: 13px sans-serif; border-radius: 4px; }
.search input { width: 200px; font: 13px sans-serif; }
.search ul { margin: 0; padding: 0; list-style: none; max-height: 240px; overflow-y: auto; }
.search li { padding: 2px 4px; cursor: pointer; }
.search li:hover, .search li.first { background: #dde; }
.marker-name { position: absolute; z-index: 1000; pointer-events: none; display: none;
  background: rgba(0, 0, 0, 0.75); color: #fff; padding: 2px 6px; font: 13px sans-serif;
  white-space: nowrap; }
</style>
</head>
<body>
<div id="map"></div>
<script src="leaflet/leaflet.min.js"></script>
<script>
)";

// Opens a statement that PAGE_MIDDLE closes, so a complete JavaScript expression has to follow:
// the map's JSON on a single-map page, or FACETS_MAP on a page of facets. The viewer script reads
// everything it knows about the map from this one constant, among it the zoom range, image size,
// tile address pattern, projection and facet number. A field missing from the JSON shows up only
// when the page runs, not when it is written.
const char PAGE_MAP[] = "const MAP = ";

// Its leading semicolon ends the MAP statement, and the text stops where the markers' value must
// follow. That value is either null or an object with files and markers, in which each marker's
// file is an index into files. The script turns null into two empty lists, so a map without
// markers gets no marker layers and its search finds only typed cell numbers, while everything
// else works as usual.
const char PAGE_MIDDLE[] = R"(;
const MARKERS = )";

// Runs top to bottom as one script and sets the first view only near its end. Leaflet holds back a
// layer's onAdd until the map has a view, so the canvases first paint then. MAP.projection must be
// isometric or radar. Layers keep points in image pixels of the deepest zoom and scale them by k =
// 2^(zoom - deepest). In the isometric case with origin (0, 0), cellStep 22 and scale 1, world (3,
// 1) becomes pixel (44, 88), and comes back as (44 + 88) / 44 = 3 and (88 - 44) / 44 = 1.
const char PAGE_END[] = R"JS(;
const deepest = MAP.zoom.max;
const scale = Math.pow(2, MAP.detail);  // full-detail pixels per image pixel
const map = L.map('map', { crs: L.CRS.Simple, minZoom: MAP.zoom.min, maxZoom: MAP.zoom.view,
  attributionControl: false });
// Image pixels of the deepest zoom and the map's coordinates.
const toLatLng = (x, y) => map.unproject([x, y], deepest);
const toPixel = latLng => map.project(latLng, deepest);
const bounds = L.latLngBounds(toLatLng(0, MAP.image.height), toLatLng(MAP.image.width, 0));
// Missing tiles are wholly black: a transparent image over the black background.
const NONE = 'data:image/gif;base64,R0lGODlhAQABAAAAACH5BAEAAAAALAAAAAABAAEAAAIBRAA7';
L.tileLayer(MAP.tiles, { tileSize: MAP.tileSize, minZoom: MAP.zoom.min,
  maxZoom: MAP.zoom.view, maxNativeZoom: deepest, bounds: bounds, noWrap: true,
  errorTileUrl: NONE }).addTo(map);

// World point (X, Y) at altitude 0 and image pixel, both ways, for each projection; `lift`
// is how far up one unit of altitude shows, in image pixels of the deepest zoom.
const PROJECTIONS = {
  // The game's view: a cell step is cellStep pixels right and down for X, left and down
  // for Y, from the north corner of cell (0, 0) at the origin; an altitude unit lifts a
  // point by 4 full-detail pixels.
  isometric: {
    worldAt: function (pixel) {
      const dx = pixel.x * scale - MAP.origin.x, dy = pixel.y * scale - MAP.origin.y;
      return { x: (dx + dy) / (2 * MAP.cellStep), y: (dy - dx) / (2 * MAP.cellStep) };
    },
    pixelOf: function (x, y) {
      return [(MAP.origin.x + MAP.cellStep * (x - y)) / scale,
        (MAP.origin.y + MAP.cellStep * (x + y)) / scale];
    },
    lift: 4 / scale,
    cellPixels: MAP.cellStep * Math.SQRT2 / scale
  },
  // Seen from above: pixel (0, 0) starts at firstCell, and a pixel spans cellsPerPixel
  // cells each way.
  radar: {
    worldAt: function (pixel) {
      return { x: MAP.firstCell.x + pixel.x * MAP.cellsPerPixel,
        y: MAP.firstCell.y + pixel.y * MAP.cellsPerPixel };
    },
    pixelOf: function (x, y) {
      return [(x - MAP.firstCell.x) / MAP.cellsPerPixel, (y - MAP.firstCell.y) / MAP.cellsPerPixel];
    },
    lift: 0,
    cellPixels: 1 / MAP.cellsPerPixel
  }
};
const projection = PROJECTIONS[MAP.projection];
const worldAt = projection.worldAt, pixelOf = projection.pixelOf;

const Readout = L.Control.extend({
  onAdd: function () {
    const div = L.DomUtil.create('div', 'cell-readout');
    div.id = 'cell';
    div.textContent = 'Cell -';
    return div;
  }
});
const readout = new Readout({ position: 'topright' }).addTo(map);
map.on('mousemove', function (e) {
  const w = worldAt(toPixel(e.latlng));
  readout.getContainer().textContent = 'Cell ' + Math.floor(w.x) + ', ' + Math.floor(w.y);
});

// A layer drawn on a canvas the size of the view, redrawn as the view moves (and hidden
// while a zoom is animated). `paint(ctx, view)` draws in screen pixels; view.at(x, y)
// turns an image pixel of the deepest zoom into one.
const CanvasLayer = L.Layer.extend({
  initialize: function (paint) {
    this.paint = paint;
  },
  onAdd: function (m) {
    this.canvas = L.DomUtil.create('canvas', 'leaflet-zoom-hide');
    m.getPanes().overlayPane.appendChild(this.canvas);
    m.on('move zoomend resize viewreset', this.redraw, this);
    this.redraw();
  },
  onRemove: function (m) {
    m.off('move zoomend resize viewreset', this.redraw, this);
    L.DomUtil.remove(this.canvas);
    this.canvas = null;
    this.drawn = null;
  },
  redraw: function () {
    if (!this.canvas) {
      return;
    }
    const size = map.getSize();
    const zoom = map.getZoom(), k = Math.pow(2, zoom - deepest);
    const o = map.latLngToContainerPoint(toLatLng(0, 0));
    // One change of view fires several events: the same view is drawn once.
    const key = [size.x, size.y, zoom, o.x, o.y].join();
    if (key === this.drawn) {
      return;
    }
    this.drawn = key;
    this.canvas.width = size.x;
    this.canvas.height = size.y;
    L.DomUtil.setPosition(this.canvas, map.containerPointToLayerPoint([0, 0]));
    const ctx = this.canvas.getContext('2d');
    this.paint(ctx, { width: size.x, height: size.y, zoom: zoom, k: k,
      at: (x, y) => [o.x + x * k, o.y + y * k] });
  }
});

// ---- Markers ----

// Icons by name: a shape and its colours; names not listed get the default.
const ICONS = {
  town: { shape: 'house', fill: '#e8c070' },
  dungeon: { shape: 'triangle', fill: '#d03020' },
  moongate: { shape: 'ring', fill: '#4aa0ff' },
  shrine: { shape: 'cross', fill: '#f4f4f4' },
  bank: { shape: 'diamond', fill: '#ffd700' },
  healer: { shape: 'plus', fill: '#ff3b3b' },
  shop: { shape: 'square', fill: '#40c050' },
  point: { shape: 'dot', fill: '#ff00ff' },
  default: { shape: 'circle', fill: '#ffffff' }
};
const ICON_NAMES = { city: 'town', village: 'town', cave: 'dungeon', gate: 'moongate',
  healers: 'healer', store: 'shop', vendor: 'shop', marker: 'point' };
const iconOf = name => ICONS[ICON_NAMES[name] || name] || ICONS.default;

// The icon's shape around (x, y), about 12 pixels across, outlined in black.
function drawIcon(ctx, icon, x, y) {
  const r = 6;
  ctx.beginPath();
  switch (icon.shape) {
    case 'house':
      ctx.moveTo(x - r, y + r); ctx.lineTo(x - r, y - 1); ctx.lineTo(x, y - r);
      ctx.lineTo(x + r, y - 1); ctx.lineTo(x + r, y + r); break;
    case 'triangle':
      ctx.moveTo(x - r, y - r); ctx.lineTo(x + r, y - r); ctx.lineTo(x, y + r); break;
    case 'ring':
      ctx.arc(x, y, r, 0, 2 * Math.PI); ctx.moveTo(x + 3, y); ctx.arc(x, y, 3, 0, 2 * Math.PI, true);
      break;
    case 'cross':
      ctx.rect(x - 2, y - r, 4, 2 * r); ctx.rect(x - r + 1, y - 3, 2 * r - 2, 3); break;
    case 'plus':
      ctx.rect(x - 2, y - r, 4, 2 * r); ctx.rect(x - r, y - 2, 2 * r, 4); break;
    case 'diamond':
      ctx.moveTo(x, y - r); ctx.lineTo(x + r, y); ctx.lineTo(x, y + r); ctx.lineTo(x - r, y); break;
    case 'square':
      ctx.rect(x - r + 1, y - r + 1, 2 * r - 2, 2 * r - 2); break;
    case 'dot':
      ctx.arc(x, y, 4, 0, 2 * Math.PI); break;
    default:
      ctx.arc(x, y, r - 1, 0, 2 * Math.PI);
  }
  ctx.closePath();
  ctx.fillStyle = icon.fill;
  ctx.fill('evenodd');
  ctx.lineWidth = 1;
  ctx.strokeStyle = '#000';
  ctx.stroke();
}

const markerFiles = MARKERS ? MARKERS.files : [];
// Each marker with its ground point in image pixels of the deepest zoom: the middle of
// its cell, lifted by its land altitude.
const allMarkers = (MARKERS ? MARKERS.markers : []).map(function (m) {
  const p = pixelOf(m.x + 0.5, m.y + 0.5);
  return Object.assign({ px: p[0], py: p[1] - projection.lift * m.z, lower: m.name.toLowerCase(),
    look: iconOf(m.icon) }, m);
});
// Each icon drawn once into a small image of its own, which the markers then copy.
function sprite(look) {
  if (!look.sprite) {
    look.sprite = document.createElement('canvas');
    look.sprite.width = look.sprite.height = 16;
    drawIcon(look.sprite.getContext('2d'), look, 8, 8);
  }
  return look.sprite;
}

// Which parts of the view are taken, in boxes of `side` screen pixels.
function Occupancy(width, height, side) {
  const columns = Math.ceil(width / side) + 1, rows = Math.ceil(height / side) + 1;
  const taken = new Uint8Array(columns * rows);
  // Takes the boxes of the rectangle; false (nothing taken) when one was taken already or
  // it lies outside the view.
  this.take = function (x0, y0, x1, y1) {
    const c0 = Math.floor(x0 / side), r0 = Math.floor(y0 / side);
    const c1 = Math.floor(x1 / side), r1 = Math.floor(y1 / side);
    if (c0 < 0 || r0 < 0 || c1 >= columns || r1 >= rows) {
      return false;
    }
    for (let r = r0; r <= r1; ++r) {
      for (let c = c0; c <= c1; ++c) {
        if (taken[r * columns + c]) {
          return false;
        }
      }
    }
    for (let r = r0; r <= r1; ++r) {
      taken.fill(1, r * columns + c0, r * columns + c1 + 1);
    }
    return true;
  };
}

// Only the markers inside the view are drawn, and where many fall on the same few screen
// pixels only the first of them: however many markers a file holds, a view draws at most
// one icon per 4 x 4 pixels. Labels show from each marker's zoom on, where they do not
// cover another label. The painter keeps the markers it drew last, in screen pixels, for
// the name under the mouse.
function markerPainter(list) {
  const paint = function (ctx, view) {
    paint.shown = [];
    const icons = new Occupancy(view.width + 16, view.height + 16, 4);
    const labels = new Occupancy(view.width, view.height, 8);
    ctx.font = '12px sans-serif';
    ctx.lineJoin = 'round';
    ctx.lineWidth = 3;
    ctx.strokeStyle = 'rgba(0, 0, 0, 0.8)';
    for (const m of list) {
      const s = view.at(m.px, m.py);
      const x = Math.round(s[0]), y = Math.round(s[1]);
      if (icons.take(x + 8, y + 8, x + 8, y + 8)) {
        ctx.drawImage(sprite(m.look), x - 8, y - 8);
        paint.shown.push({ x: x, y: y, m: m });
      }
    }
    // The labels over the icons.
    for (const s of paint.shown) {
      const m = s.m;
      if (view.zoom >= m.zoom && labels.take(s.x + 9, s.y - 8, s.x + 9 + 7 * m.name.length, s.y + 6)) {
        ctx.strokeText(m.name, s.x + 9, s.y + 4);
        ctx.fillStyle = m.color;
        ctx.fillText(m.name, s.x + 9, s.y + 4);
      }
    }
  };
  paint.shown = [];
  return paint;
}

const overlays = {};
const markerLayers = markerFiles.map(function (file, index) {
  const layer = new CanvasLayer(markerPainter(allMarkers.filter(m => m.file === index)));
  overlays[file.replace(/^.*[\\/]/, '')] = layer;
  return layer.addTo(map);
});

// The name of the marker under the mouse.
const nameTip = L.DomUtil.create('div', 'marker-name', map.getContainer());
nameTip.id = 'marker-name';
map.on('mousemove', function (e) {
  const p = e.containerPoint;
  const shown = [].concat(...markerLayers.filter(l => map.hasLayer(l)).map(l => l.paint.shown));
  const hit = shown.find(s => Math.abs(s.x - p.x) <= 7 && Math.abs(s.y - p.y) <= 7);
  nameTip.style.display = hit ? 'block' : 'none';
  if (hit) {
    nameTip.textContent = hit.m.name;
    nameTip.style.left = (hit.x + 10) + 'px';
    nameTip.style.top = (hit.y - 24) + 'px';
  }
});

// ---- Grid ----

// Lines between the map blocks (every 8 cells) once they are at least 24 screen pixels
// apart, else every 64 cells; diamonds in the isometric view, squares seen from above.
// Each line is named where it enters the view.
function paintGrid(ctx, view) {
  const step = 8 * projection.cellPixels * view.k >= 24 ? 8 : 64;
  const corners = [[0, 0], [view.width, 0], [0, view.height], [view.width, view.height]].map(
    c => worldAt(toPixel(map.containerPointToLatLng(c))));
  const lo = a => Math.max(MAP.cells.min[a], Math.floor(Math.min(...corners.map(c => c[a]))));
  const hi = a => Math.min(MAP.cells.max[a] + 1, Math.ceil(Math.max(...corners.map(c => c[a]))));
  ctx.strokeStyle = '#ffff00';
  ctx.fillStyle = '#ffff00';
  ctx.lineWidth = 1;
  ctx.font = '11px monospace';
  for (const axis of ['x', 'y']) {
    const other = axis === 'x' ? 'y' : 'x';
    for (let n = Math.ceil(lo(axis) / step) * step; n <= hi(axis); n += step) {
      const ends = [lo(other), hi(other)].map(v => axis === 'x' ? pixelOf(n, v) : pixelOf(v, n));
      const a = view.at(ends[0][0], ends[0][1]), b = view.at(ends[1][0], ends[1][1]);
      ctx.beginPath();
      ctx.moveTo(Math.floor(a[0]) + 0.5, Math.floor(a[1]) + 0.5);
      ctx.lineTo(Math.floor(b[0]) + 0.5, Math.floor(b[1]) + 0.5);
      ctx.stroke();
      const edge = entering(a, b, view);
      if (edge) {
        ctx.fillText(axis.toUpperCase() + ' ' + n, Math.min(Math.max(edge[0] + 3, 2),
          view.width - 60), Math.min(Math.max(edge[1] + 12, 12), view.height - 4));
      }
    }
  }
}

// Where the segment a-b first lies inside the view; null when it never does.
function entering(a, b, view) {
  let t0 = 0, t1 = 1;
  const d = [b[0] - a[0], b[1] - a[1]];
  const edges = [[-d[0], a[0]], [d[0], view.width - a[0]], [-d[1], a[1]], [d[1], view.height - a[1]]];
  for (const e of edges) {
    if (e[0] === 0) {
      if (e[1] < 0) return null;
    } else {
      const t = e[1] / e[0];
      if (e[0] < 0) t0 = Math.max(t0, t); else t1 = Math.min(t1, t);
    }
  }
  return t0 <= t1 ? [a[0] + t0 * d[0], a[1] + t0 * d[1]] : null;
}
overlays['Grid'] = new CanvasLayer(paintGrid);
L.control.layers(null, overlays, { collapsed: false, position: 'bottomright' }).addTo(map);

// ---- Search and go-to ----

// A point of the deepest zoom to the middle of the view, at least at the deepest zoom.
function flyTo(p) {
  map.setView(toLatLng(p[0], p[1]), Math.max(map.getZoom(), deepest), { animate: false });
}
// What the box holds: two numbers are a cell, anything else part of a marker's name.
function matches(text) {
  const cell = /^\s*(-?\d+)\s*[,\s]\s*(-?\d+)\s*$/.exec(text);
  if (cell) {
    const x = parseInt(cell[1], 10), y = parseInt(cell[2], 10);
    return [{ label: 'Go to ' + x + ', ' + y, go: () => flyTo(pixelOf(x + 0.5, y + 0.5)) }];
  }
  const part = text.trim().toLowerCase();
  if (!part) {
    return [];
  }
  return allMarkers.filter(m => m.lower.includes(part)).slice(0, 20).map(m => ({
    label: m.name + ' (' + m.x + ', ' + m.y + ')', go: () => flyTo([m.px, m.py]) }));
}
const Search = L.Control.extend({
  onAdd: function () {
    const div = L.DomUtil.create('div', 'search');
    const input = L.DomUtil.create('input', '', div);
    input.id = 'search';
    input.placeholder = 'Find a marker, or go to X Y';
    const list = L.DomUtil.create('ul', '', div);
    list.id = 'matches';
    let found = [];
    const choose = function (item) {
      list.innerHTML = '';
      item.go();
    };
    input.addEventListener('input', function () {
      found = matches(input.value);
      list.innerHTML = '';
      found.forEach(function (item, i) {
        const li = L.DomUtil.create('li', i === 0 ? 'first' : '', list);
        li.textContent = item.label;
        li.addEventListener('click', () => choose(item));
      });
    });
    input.addEventListener('keydown', function (e) {
      if (e.key === 'Enter' && found.length) {
        choose(found[0]);
      }
    });
    L.DomEvent.disableClickPropagation(div);
    L.DomEvent.disableScrollPropagation(div);
    return div;
  }
});
new Search({ position: 'topleft' }).addTo(map);

// ---- The view in the address ----

// #facet/zoom/X/Y, the world point at the centre; the older #zoom/X/Y opens too.
function viewFromAddress() {
  const m = /^#(?:(\d+)\/)?(-?\d+)\/(-?[\d.]+)\/(-?[\d.]+)$/.exec(location.hash);
  if (!m) {
    return false;
  }
  const p = pixelOf(parseFloat(m[3]), parseFloat(m[4]));
  map.setView(toLatLng(p[0], p[1]), parseInt(m[2], 10));
  return true;
}
if (!viewFromAddress()) {
  map.fitBounds(bounds);
}
map.on('moveend', function () {
  const w = worldAt(toPixel(map.getCenter()));
  history.replaceState(null, '', '#' + MAP.facet + '/' + map.getZoom() + '/' +
    w.x.toFixed(1) + '/' + w.y.toFixed(1));
});
window.addEventListener('hashchange', viewFromAddress);

// Scripted use, for screenshots of any window size:
// ?toggle=NAME,... clicks the layer switches of those names (a markers file, Grid);
// ?search=TEXT types TEXT into the search box and chooses the first match;
// ?cursor=dx,dy shows what lies under the point dx, dy pixels right of and below the
// middle of the view, as if the mouse were there.
const query = name => {
  const m = new RegExp('[?&]' + name + '=([^&#]*)').exec(location.search);
  return m ? decodeURIComponent(m[1]) : null;
};
(query('toggle') || '').split(',').filter(Boolean).forEach(function (name) {
  document.querySelectorAll('.leaflet-control-layers label').forEach(function (label) {
    if (label.textContent.trim() === name) {
      label.querySelector('input').click();
    }
  });
});
const typed = query('search');
if (typed !== null) {
  const input = document.getElementById('search');
  input.value = typed;
  input.dispatchEvent(new Event('input'));
  input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
}
const cursor = /^(-?\d+),(-?\d+)$/.exec(query('cursor') || '');
if (cursor) {
  const middle = map.getSize().divideBy(2);
  const box = map.getContainer().getBoundingClientRect();
  map.getContainer().dispatchEvent(new MouseEvent('mousemove', { bubbles: true,
    clientX: box.left + middle.x + parseInt(cursor[1], 10),
    clientY: box.top + middle.y + parseInt(cursor[2], 10) }));
}
)JS";

// Closes the script element that PAGE_HEAD opened. It is kept apart from PAGE_END so that
// FACETS_SWITCH can go between the two and run in the same script, after the viewer's own code.
// Anything added to the page's script must therefore be placed before this piece.
const char PAGE_TAIL[] = R"(</script>
</body>
</html>
)";

// The page over the maps of several facets, each in a folder of its own: the facet the
// address names is shown (else the first), with the viewer of a single map.
const char FACETS_CHOICE[] = R"JS(;
// The facet of an address #facet/zoom/X/Y; null for any other address.
const facetOf = function (hash) {
  const m = /^#(\d+)\/-?\d+\/-?[\d.]+\/-?[\d.]+$/.exec(hash);
  return m ? parseInt(m[1], 10) : null;
};
const SHOWN = FACETS.find(f => f.facet === facetOf(location.hash)) || FACETS[0];
)JS";

// Stands where a single-map page has its JSON. The chosen map is copied into a new object, so the
// entry in FACETS keeps its own tiles value, and only the copy gets the folder in front. No
// separator is added between the two parts: a folder "a/" with tiles "tiles/{z}" gives
// "a/tiles/{z}", so the folder has to bring its own trailing slash. The other fields pass through
// unchanged, which is why the viewer script needs no special case for facets.
const char FACETS_MAP[] = "Object.assign({}, SHOWN.map, { tiles: SHOWN.folder + SHOWN.map.tiles })";

// A link per facet to the same view on it, kept in step with the view; an address naming
// another facet of the page, followed or typed, opens the page on that facet.
const char FACETS_SWITCH[] = R"JS(
// ---- Facets ----
const FacetSwitch = L.Control.extend({
  onAdd: function () {
    const div = L.DomUtil.create('div', 'facets');
    div.id = 'facets';
    div.style.cssText = 'background: #fff; padding: 4px; font: 13px sans-serif; border-radius: 4px';
    FACETS.forEach(function (f) {
      const a = L.DomUtil.create('a', f === SHOWN ? 'current' : '', div);
      a.textContent = 'Facet ' + f.facet;
      a.dataset.facet = f.facet;
      a.style.cssText = 'display: block; padding: 2px 4px; color: #000;' +
        (f === SHOWN ? ' font-weight: bold; text-decoration: none' : '');
      a.addEventListener('click', function (e) {
        e.preventDefault();
        openFacet(a);
      });
    });
    L.DomEvent.disableClickPropagation(div);
    return div;
  }
});
// The page at the address of link `a`: its facet, the same zoom and point.
function openFacet(a) {
  history.replaceState(null, '', a.getAttribute('href'));
  location.reload();
}
const facetSwitch = new FacetSwitch({ position: 'topleft' }).addTo(map);
function followView() {
  const w = worldAt(toPixel(map.getCenter()));
  const view = map.getZoom() + '/' + w.x.toFixed(1) + '/' + w.y.toFixed(1);
  facetSwitch.getContainer().querySelectorAll('a').forEach(function (a) {
    a.href = '#' + a.dataset.facet + '/' + view;
  });
  facetSwitch.getContainer().dataset.address = location.hash;
}
followView();
map.on('moveend', followView);
window.addEventListener('hashchange', function () {
  const facet = facetOf(location.hash);
  if (facet !== null && facet !== SHOWN.facet && FACETS.some(f => f.facet === facet)) {
    location.reload();
  }
  followView();
});
// ?facet=N chooses facet N in the switch, for scripted use.
const chosen = facetSwitch.getContainer().querySelector('a[data-facet="' + query('facet') + '"]');
if (chosen && chosen.className !== 'current') {
  openFacet(chosen);
}
)JS";

}  // namespace

// Both arguments go into the script exactly as given, with nothing escaped or checked. They must
// therefore be valid JSON, and no string in them may contain a closing script tag, which would end
// the script element early in the browser. An empty markersJson means that the map has no markers;
// an empty mapJson has no such meaning and would leave the MAP statement without a value. The
// result is the whole page as text, and storing it is up to the caller.
std::string ViewerPage(const std::string& mapJson, const std::string& markersJson) {
    // The first piece is made a std::string because two character arrays cannot be joined with +;
    // from there on each + appends to a string. With no markers the middle of the page reads
    // "const MAP = {...};", then "const MARKERS = null;", each semicolon coming from the start of
    // the piece after the value.
    return std::string(PAGE_HEAD) + PAGE_MAP + mapJson + PAGE_MIDDLE +
           (markersJson.empty() ? "null" : markersJson) + PAGE_END + PAGE_TAIL;
}

// Every facet's map and markers are embedded in the page, although only one facet is shown at a
// time, so switching needs no request for data: the page reloads and chooses again. The list must
// not be empty, since the script falls back to FACETS[0] when the address names no facet of the
// page, and the order of facets therefore decides which one opens by default. An address such as
// #2/5/100.0/200.0 chooses facet 2 and then opens it at zoom 5 around the point (100, 200).
std::string FacetsViewerPage(const std::vector<FacetMap>& facets) {
    // Holds only the opening bracket until the first entry is added, which is how the loop tells
    // whether a comma is due. The closing bracket is added when the page is joined.
    std::string list = "[";
    for (const FacetMap& f : facets) {
        // Two facets give "[", a line break, the first object, then a comma and a line break
        // before the second. The facet is written as a bare number because the script compares it
        // by === with the result of parseInt, and a quoted one would never match. The folder is
        // put between quotes unescaped, so it may hold no quote or backslash. The key names here
        // are the ones the script reads as f.facet, SHOWN.folder, SHOWN.map and SHOWN.markers.
        list += std::string(list.size() > 1 ? ",\n" : "\n") +
                "{\"facet\": " + std::to_string(f.facet) + ", \"folder\": \"" + f.folder +
                "\", \"map\": " + f.mapJson +
                ", \"markers\": " + (f.markersJson.empty() ? "null" : f.markersJson) + "}";
    }
    // The order matters. FACETS and SHOWN must be defined before MAP and MARKERS, which are taken
    // from SHOWN. FACETS_SWITCH comes after PAGE_END because it uses map, worldAt, toPixel and
    // query from there, and because followView asks for the centre of the map, which needs a view
    // to be set. It also registers its moveend handler second: the viewer's own handler has then
    // already rewritten the address by the time followView copies it.
    return std::string(PAGE_HEAD) + "const FACETS = " + list + "]" + FACETS_CHOICE + PAGE_MAP +
           FACETS_MAP + PAGE_MIDDLE + "SHOWN.markers" + PAGE_END + FACETS_SWITCH + PAGE_TAIL;
}

// The page links to leaflet/leaflet.css and leaflet/leaflet.min.js relative to itself, so folder
// has to be the one the page is stored in, and the asset names have to match those links. The
// folder must exist already, as only the leaflet folder inside it is made here. The function stops
// at the first failure and returns false, leaving in place whatever it had written by then.
bool WriteViewerAssets(const std::string& folder) {
    // An existing leaflet folder makes mkdir fail with EEXIST, and that counts as failure here
    // like any other error. The call therefore succeeds only on a map folder that has no leaflet
    // folder yet, and a second call on the same folder returns false without touching the files.
    if (mkdir((folder + "/leaflet").c_str(), 0777) != 0) {
        return false;
    }
    for (const ViewerAsset& asset : ViewerAssets()) {
        // Each asset is written under its bare name straight into the leaflet folder. No deeper
        // folders are made, so a name with a slash in it would need its folder to exist. The size
        // is passed along with the data, so nothing here depends on a terminating zero.
        if (!WriteWholeFile(folder + "/leaflet/" + asset.name, asset.data, asset.size)) {
            return false;
        }
    }
    return true;
}
