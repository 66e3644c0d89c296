// The library report: reads the one JSON block of the page, shows the
// summary, and renders only the rows that are scrolled into view, so that a
// library of tens of thousands of files stays fluid. Every text from the
// files goes in through textContent, never as markup.
"use strict";

(function () {
  const data = JSON.parse(document.getElementById("library-data").textContent);
  const rows = data.rows;
  // Folders are shown below the folder all the files share, which the
  // summary names once.
  const common = commonFolder(rows.map((r) => r.folder));
  for (const r of rows) r.place = r.folder.length > common.length ? r.folder.slice(common.length).replace(/^\//, "") : ".";
  const rowHeight = 64;
  const overscan = 4;

  // Most serious first: the order the summary and the default sort use.
  const verdictOrder = ["upsampled", "lossy-sourced", "partly lossy", "suspect", "padded", "mono as stereo",
    "too short to judge", "no evidence", "silent", "empty"];
  const suspicious = new Set(verdictOrder.slice(0, 6));
  const verdictRank = (v) => { const i = verdictOrder.indexOf(v); return i < 0 ? verdictOrder.length : i; };

  const columns = [
    { key: "name", label: "File", value: (r) => r.name.toLowerCase(), cell: nameCell },
    { key: "folder", label: "Folder", value: (r) => r.place.toLowerCase(), cell: (r) => textCell(r.place, "folder") },
    { key: "format", label: "Format", value: (r) => r.format || "", cell: (r) => textCell(r.format || "-") },
    { key: "rate", label: "Rate/bits", value: (r) => (r.rate || 0) * 100 + (r.bits || 0), cell: (r) => textCell(rateText(r)) },
    { key: "bitrate", label: "Bitrate", value: (r) => r.bitrate ?? -1, cell: (r) => textCell(bitrateText(r)) },
    { key: "bandwidth", label: "Bandwidth", value: (r) => r.bandwidth ?? -1,
      cell: (r) => textCell(r.bandwidth == null ? "-" : (r.bandwidth / 1000).toFixed(1) + " kHz") },
    { key: "verdict", label: "Verdict", value: (r) => verdictRank(r.verdict), cell: verdictCell },
    { key: "findings", label: "Findings", value: (r) => r.findings.toLowerCase(), cell: (r) => textCell(r.findings, "findings") },
    { key: "report", label: "Cut-off", value: (r) => (r.report ? r.report[4] / Math.max(r.frames, 1) : -1), cell: histogramCell },
    { key: "track", label: "Bandwidth over time", value: (r) => r.duration ?? -1, cell: sparklineCell },
    { key: "picture", label: "Spectrogram", value: (r) => (r.thumbnail ? 1 : 0), cell: thumbnailCell },
  ];

  const state = { sort: "verdict", descending: false, verdict: "", format: "", folder: "", query: "" };
  let shown = rows.slice();

  const svgNamespace = "http://www.w3.org/2000/svg";
  function svg(name, attributes) {
    const element = document.createElementNS(svgNamespace, name);
    for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, String(value));
    return element;
  }

  function commonFolder(folders) {
    if (!folders.length) return "";
    let prefix = folders[0];
    for (const folder of folders) {
      while (prefix && !(folder === prefix || folder.startsWith(prefix.endsWith("/") ? prefix : prefix + "/"))) {
        prefix = prefix.slice(0, Math.max(0, prefix.lastIndexOf("/")));
      }
    }
    return prefix;
  }

  function textCell(text, className) {
    const cell = document.createElement("div");
    cell.textContent = text;
    if (className) cell.className = className;
    cell.title = text;
    return cell;
  }

  function nameCell(r) {
    const cell = textCell(r.name, "name");
    if (r.error) cell.title = r.name + "\n" + r.error;
    return cell;
  }

  function rateText(r) {
    if (!r.rate) return "-";
    let text = (r.rate % 1000 === 0 ? r.rate / 1000 : (r.rate / 1000).toFixed(1)) + " kHz";
    if (r.bits) text += "/" + r.bits + (r.usedBits != null && r.usedBits < r.bits ? " (" + r.usedBits + " used)" : "");
    return text;
  }

  function bitrateText(r) {
    if (r.bitrate == null) return "-";
    return Math.round(r.bitrate / 1000) + " kbps" + (r.vbr ? " VBR" : "");
  }

  function verdictCell(r) {
    const cell = document.createElement("div");
    const badge = document.createElement("span");
    const verdict = r.verdict || (r.error ? "not read" : "-");
    badge.textContent = verdict;
    badge.className = "badge " + (suspicious.has(verdict) ? "suspicious" : verdict === "no evidence" ? "no-evidence"
      : verdict === "too short to judge" ? "warning" : r.error ? "error" : "");
    cell.appendChild(badge);
    return cell;
  }

  // The exact cut-off report: the share of frames reaching each label, 12 to 20 kHz.
  function histogramCell(r) {
    const cell = document.createElement("div");
    if (!r.report || !r.frames) { cell.textContent = "-"; return cell; }
    const width = 90, height = 40, bar = width / r.report.length;
    const picture = svg("svg", { class: "histogram", width, height, viewBox: `0 0 ${width} ${height}`, role: "img" });
    const title = svg("title", {});
    title.textContent = r.report.map((count, k) => `${12 + k} kHz: ${count} of ${r.frames}`).join("\n");
    picture.appendChild(title);
    r.report.forEach((count, k) => {
      const h = Math.max(1, Math.round((count / r.frames) * height));
      picture.appendChild(svg("rect", { x: k * bar + 1, y: height - h, width: bar - 2, height: h }));
    });
    cell.appendChild(picture);
    return cell;
  }

  // The bandwidth of each stretch, from 0 Hz to the Nyquist frequency.
  function sparklineCell(r) {
    const cell = document.createElement("div");
    const points = r.track || [];
    if (!points.some((hz) => hz != null) || !r.rate) { cell.textContent = "-"; return cell; }
    const width = 128, height = 40, top = r.rate / 2;
    const picture = svg("svg", { class: "sparkline", width, height, viewBox: `0 0 ${width} ${height}`, role: "img" });
    const title = svg("title", {});
    title.textContent = "bandwidth over time, 0 to " + (top / 1000).toFixed(1) + " kHz";
    picture.appendChild(title);
    picture.appendChild(svg("line", { x1: 0, y1: height - 0.5, x2: width, y2: height - 0.5 }));
    const step = points.length > 1 ? width / (points.length - 1) : 0;
    const coordinates = [];
    points.forEach((hz, k) => {
      if (hz == null) return;
      coordinates.push(`${(k * step).toFixed(1)},${(height - (Math.min(hz, top) / top) * (height - 2) - 1).toFixed(1)}`);
    });
    if (coordinates.length === 1) coordinates.push(`${width},${coordinates[0].split(",")[1]}`);
    picture.appendChild(svg("polyline", { points: coordinates.join(" ") }));
    cell.appendChild(picture);
    return cell;
  }

  function thumbnailCell(r) {
    const cell = document.createElement("div");
    if (!r.thumbnail) { cell.textContent = "-"; return cell; }
    const button = document.createElement("button");
    button.type = "button";
    button.className = "thumb";
    button.title = "Open the spectrogram";
    const image = document.createElement("img");
    image.loading = "lazy";
    image.decoding = "async";
    image.alt = "spectrogram of " + r.name;
    image.src = r.thumbnail;
    button.appendChild(image);
    button.addEventListener("click", () => openViewer(r));
    cell.appendChild(button);
    return cell;
  }

  function openViewer(r) {
    const viewer = document.getElementById("viewer");
    const image = document.getElementById("viewer-image");
    document.getElementById("viewer-name").textContent = r.folder ? r.folder + "/" + r.name : r.name;
    document.getElementById("viewer-note").textContent =
      r.picture ? "" : "The full picture was not drawn (the file has changed or is gone, or --no-pictures); this is the thumbnail.";
    image.src = r.picture || r.thumbnail;
    viewer.hidden = false;
    document.getElementById("viewer-close").focus();
  }

  function closeViewer() {
    document.getElementById("viewer").hidden = true;
    document.getElementById("viewer-image").removeAttribute("src");
  }

  // The view in the address: sort, filters and search, so a view can be shared.
  function readFragment() {
    const fields = new URLSearchParams(location.hash.slice(1));
    state.sort = columns.some((c) => c.key === fields.get("sort")) ? fields.get("sort") : "verdict";
    state.descending = fields.get("order") === "descending";
    state.verdict = fields.get("verdict") || "";
    state.format = fields.get("format") || "";
    state.folder = fields.get("folder") || "";
    state.query = fields.get("q") || "";
  }

  function writeFragment() {
    const fields = new URLSearchParams();
    fields.set("sort", state.sort);
    if (state.descending) fields.set("order", "descending");
    for (const key of ["verdict", "format", "folder"]) if (state[key]) fields.set(key, state[key]);
    if (state.query) fields.set("q", state.query);
    const fragment = "#" + fields.toString();
    if (location.hash !== fragment) history.replaceState(null, "", fragment);
  }

  function applyView() {
    const query = state.query.toLowerCase();
    shown = rows.filter((r) =>
      (!state.verdict || (r.verdict || "not read") === state.verdict) &&
      (!state.format || r.format === state.format) &&
      (!state.folder || r.place === state.folder) &&
      (!query || r.name.toLowerCase().includes(query) || r.folder.toLowerCase().includes(query) ||
        r.findings.toLowerCase().includes(query)));
    const column = columns.find((c) => c.key === state.sort);
    const sign = state.descending ? -1 : 1;
    const keyed = shown.map((r) => [column.value(r), r]);
    keyed.sort((a, b) => (a[0] < b[0] ? -sign : a[0] > b[0] ? sign : a[1].name < b[1].name ? -1 : a[1].name > b[1].name ? 1 : 0));
    shown = keyed.map((pair) => pair[1]);

    for (const button of document.querySelectorAll("#head button")) {
      button.setAttribute("aria-sort", button.dataset.key === state.sort ? (state.descending ? "descending" : "ascending") : "none");
    }
    document.getElementById("search").value = state.query;
    document.getElementById("verdict-filter").value = state.verdict;
    document.getElementById("format-filter").value = state.format;
    document.getElementById("folder-filter").value = state.folder;
    document.getElementById("shown-count").textContent = `${shown.length} of ${rows.length} files`;
    document.getElementById("spacer").style.height = shown.length * rowHeight + "px";
    rendered.first = -1;
    rendered.lines = new Map();
    renderRows();
  }

  // The rows drawn, by their place in `shown`: a row still in view after a
  // scroll is kept as it is, with its pictures loaded.
  const rendered = { first: -1, last: -1, lines: new Map() };
  function renderRows() {
    const viewport = document.getElementById("viewport");
    const first = Math.max(0, Math.floor(viewport.scrollTop / rowHeight) - overscan);
    const last = Math.min(shown.length, Math.ceil((viewport.scrollTop + viewport.clientHeight) / rowHeight) + overscan);
    if (first === rendered.first && last === rendered.last) return;
    rendered.first = first;
    rendered.last = last;
    const container = document.getElementById("rows");
    container.style.transform = `translateY(${first * rowHeight}px)`;
    const fragment = document.createDocumentFragment();
    const lines = new Map();
    for (let i = first; i < last; ++i) {
      let line = rendered.lines.get(i);
      if (!line) {
        const r = shown[i];
        line = document.createElement("div");
        line.className = "row";
        line.setAttribute("role", "row");
        line.dataset.id = r.id;
        for (const column of columns) line.appendChild(column.cell(r));
      }
      lines.set(i, line);
      fragment.appendChild(line);
    }
    rendered.lines = lines;
    container.replaceChildren(fragment);
  }

  function counted(map, r, key) { map.set(key, (map.get(key) || 0) + 1); }

  function duration(seconds) {
    const total = Math.round(seconds);
    const h = Math.floor(total / 3600), m = Math.floor(total / 60) % 60, s = total % 60;
    return (h ? h + ":" + String(m).padStart(2, "0") : m) + ":" + String(s).padStart(2, "0");
  }

  function bytes(size) {
    const units = ["bytes", "KB", "MB", "GB", "TB"];
    let unit = 0;
    while (size >= 1000 && unit < units.length - 1) { size /= 1000; ++unit; }
    return (unit ? size.toFixed(1) : size) + " " + units[unit];
  }

  function listInto(id, entries, onPick) {
    const list = document.getElementById(id);
    for (const [label, count] of entries) {
      const item = document.createElement("li");
      const link = document.createElement("a");
      link.href = "#";
      link.textContent = label;
      link.addEventListener("click", (event) => { event.preventDefault(); onPick(label); });
      item.append(link, document.createTextNode(" " + count));
      list.appendChild(item);
    }
  }

  function optionsInto(id, values) {
    const select = document.getElementById(id);
    for (const value of values) {
      const option = document.createElement("option");
      option.value = value;
      option.textContent = value;
      select.appendChild(option);
    }
  }

  function buildSummary() {
    const perVerdict = new Map(), perFormat = new Map(), folders = new Set();
    let seconds = 0, size = 0;
    for (const r of rows) {
      counted(perVerdict, r, r.verdict || "not read");
      if (r.format) counted(perFormat, r, r.format);
      folders.add(r.place);
      seconds += r.duration || 0;
      size += r.size || 0;
    }
    const suspects = rows.filter((r) => suspicious.has(r.verdict))
      .sort((a, b) => verdictRank(a.verdict) - verdictRank(b.verdict) || (a.name < b.name ? -1 : 1));
    document.getElementById("totals").textContent =
      `${rows.length} files, ${duration(seconds)} of audio, ${bytes(size)}; ${suspects.length} suspicious`;
    document.getElementById("generated").textContent =
      data.generated + " from " + data.database + (common ? "; folders below " + common : "");
    const verdicts = [...perVerdict].sort((a, b) => verdictRank(a[0]) - verdictRank(b[0]));
    listInto("per-verdict", verdicts, (v) => { state.verdict = v; writeFragment(); applyView(); });
    listInto("per-format", [...perFormat].sort((a, b) => b[1] - a[1]), (f) => { state.format = f; writeFragment(); applyView(); });
    const list = document.getElementById("suspicious");
    for (const r of suspects.slice(0, 200)) {
      const item = document.createElement("li");
      item.textContent = `${r.name}: ${r.verdict}`;
      list.appendChild(item);
    }
    if (suspects.length > 200) list.appendChild(Object.assign(document.createElement("li"), { textContent: `and ${suspects.length - 200} more` }));
    optionsInto("verdict-filter", verdicts.map((v) => v[0]));
    optionsInto("format-filter", [...perFormat.keys()].sort());
    optionsInto("folder-filter", [...folders].sort());
  }

  function buildHead() {
    const head = document.getElementById("head");
    for (const column of columns) {
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = column.label;
      button.dataset.key = column.key;
      button.setAttribute("role", "columnheader");
      button.addEventListener("click", () => {
        state.descending = state.sort === column.key ? !state.descending : false;
        state.sort = column.key;
        writeFragment();
        applyView();
      });
      head.appendChild(button);
    }
  }

  buildHead();
  buildSummary();
  readFragment();
  applyView();

  document.getElementById("viewport").addEventListener("scroll", () => requestAnimationFrame(renderRows), { passive: true });
  window.addEventListener("resize", () => { rendered.first = -1; renderRows(); });
  window.addEventListener("hashchange", () => { readFragment(); applyView(); });
  document.getElementById("filters").addEventListener("submit", (event) => event.preventDefault());
  document.getElementById("search").addEventListener("input", (event) => { state.query = event.target.value; writeFragment(); applyView(); });
  for (const [id, key] of [["verdict-filter", "verdict"], ["format-filter", "format"], ["folder-filter", "folder"]]) {
    document.getElementById(id).addEventListener("change", (event) => { state[key] = event.target.value; writeFragment(); applyView(); });
  }
  document.getElementById("viewer-close").addEventListener("click", closeViewer);
  document.getElementById("viewer").addEventListener("click", (event) => { if (event.target.id === "viewer") closeViewer(); });
  document.addEventListener("keydown", (event) => { if (event.key === "Escape") closeViewer(); });
})();
