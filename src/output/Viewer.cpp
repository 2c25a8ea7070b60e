#include "output/Viewer.h"

namespace {

// The map's description goes into the page itself: a page opened from the file system
// may not fetch map.json.
const char PAGE_START[] = R"(<!DOCTYPE html>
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
</style>
</head>
<body>
<div id="map"></div>
<script src="leaflet/leaflet.min.js"></script>
<script>
const MAP = )";

const char PAGE_END[] = R"(;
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

// World point (X, Y) at altitude 0 and image pixel, both ways, for each projection.
const PROJECTIONS = {
  // The game's view: a cell step is cellStep pixels right and down for X, left and down
  // for Y, from the north corner of cell (0, 0) at the origin.
  isometric: {
    worldAt: function (pixel) {
      const dx = pixel.x * scale - MAP.origin.x, dy = pixel.y * scale - MAP.origin.y;
      return { x: (dx + dy) / (2 * MAP.cellStep), y: (dy - dx) / (2 * MAP.cellStep) };
    },
    pixelOf: function (x, y) {
      return [(MAP.origin.x + MAP.cellStep * (x - y)) / scale,
        (MAP.origin.y + MAP.cellStep * (x + y)) / scale];
    }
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
    }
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

// The view in the address: #zoom/X/Y, the world point at the centre.
function viewFromAddress() {
  const m = /^#(-?\d+)\/(-?[\d.]+)\/(-?[\d.]+)$/.exec(location.hash);
  if (!m) {
    return false;
  }
  const p = pixelOf(parseFloat(m[2]), parseFloat(m[3]));
  map.setView(toLatLng(p[0], p[1]), parseInt(m[1], 10));
  return true;
}
if (!viewFromAddress()) {
  map.fitBounds(bounds);
}
map.on('moveend', function () {
  const w = worldAt(toPixel(map.getCenter()));
  history.replaceState(null, '', '#' + map.getZoom() + '/' + w.x.toFixed(1) + '/' +
    w.y.toFixed(1));
});
window.addEventListener('hashchange', viewFromAddress);

// ?cursor=dx,dy shows the cell under the point dx, dy pixels right of and below the middle
// of the view, as if the mouse were there (for scripted screenshots of any window size).
const cursor = /[?&]cursor=(-?\d+),(-?\d+)/.exec(location.search);
if (cursor) {
  const middle = map.getSize().divideBy(2);
  map.getContainer().dispatchEvent(new MouseEvent('mousemove', { bubbles: true,
    clientX: middle.x + parseInt(cursor[1], 10), clientY: middle.y + parseInt(cursor[2], 10) }));
}
</script>
</body>
</html>
)";

}  // namespace

std::string ViewerPage(const std::string& mapJson) {
    return PAGE_START + mapJson + PAGE_END;
}
