// The week of one child, drawn from the nine texts of the analysis that
// parents-cli embedded in the page (#week-data). Every value goes into the
// page as text, never as markup. Once the charts are drawn, the values they
// drew are read back from the charts themselves into #drawn, for tests.
(function () {
  'use strict';

  var data = JSON.parse(document.getElementById('week-data').textContent);
  var texts = data.texts;

  // The analysis encodes &, ', < and > as entities for the app's web views;
  // here they are shown as the characters they stand for.
  function plain(text) {
    return String(text).replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&apos;/g, "'").replace(/&amp;/g, '&');
  }

  function element(tag, text, className) {
    var e = document.createElement(tag);
    if (text !== undefined) e.textContent = text;
    if (className) e.className = className;
    return e;
  }

  function fill(id, text) { document.getElementById(id).textContent = text; }

  function minutesAndSeconds(seconds) {
    var s = Math.max(0, Number(seconds) || 0);
    if (s >= 3600) return Math.floor(s / 3600) + ' h ' + Math.floor(s % 3600 / 60) + ' min';
    return Math.floor(s / 60) + ' min ' + (s % 60) + ' s';
  }

  // "HH:MM" of the analysis' durations, with their unit.
  function hoursMinutes(text) {
    var parts = String(text).split(':');
    if (parts.length !== 2) return String(text);
    var h = Number(parts[0]), m = Number(parts[1]);
    return h > 0 ? h + ' h ' + m + ' min' : m + ' min';
  }

  // ---- header ----
  fill('child', data.child.name + ' (' + data.child.customer_no + ')');
  fill('week-title', data.week.title);
  fill('book', data.book.id ? data.book.id + ' · ' + plain(data.book.title) : 'no book selected');
  fill('footer', 'Made by parents-cli report on ' + data.generated + ' from the analysis texts of the working database.');
  document.title = data.child.name + ' · ' + data.week.title;

  // ---- the week: positions 1-7 season 1 (Monday first, Sunday seventh),
  // 8 its sum; 9-15 season 2, 16 its sum; 17 and 18 the daily averages ----
  var dayNames = ['월', '화', '수', '목', '금', '토', '일'];
  var days = texts.day_of_week;
  var weekLabels = data.week.days.map(function (day, i) {
    return day.slice(5).replace('-', '/') + ' (' + dayNames[i] + ')';
  });
  function season(first) {
    var values = [];
    for (var i = 0; i < 7; i++) values.push(Number(days[first + i].values));
    return values;
  }
  fill('week-sums', 'Season 1: ' + days[7].values + ' min this week, ' + days[16].values + ' a day on average. ' +
       'Season 2: ' + days[15].values + ' min this week, ' + days[17].values + ' a day on average.');

  // ---- the latest study ----
  var recent = texts.recent;
  var recentRows = [
    ['Book', plain(recent.study_title) || '-'],
    ['Studied on', recent.regist_dt ? recent.regist_dt + ' ' + recent.recent_study_time : '-'],
    ['That study', minutesAndSeconds(recent.current_study_time)],
    ['The book so far', recent.total_study_count + ' runs, ' + minutesAndSeconds(recent.total_study_time)],
    ['Words', hoursMinutes(recent.current_word_time || '00:00')],
    ['Drawing', hoursMinutes(recent.current_draw_time || '00:00')],
    ['Speaking', hoursMinutes(recent.current_speak_time || '00:00')],
    ['Sentences', hoursMinutes(recent.current_sentence_time || '00:00')]
  ];
  var dl = document.getElementById('recent');
  recentRows.forEach(function (row) {
    dl.appendChild(element('dt', row[0]));
    dl.appendChild(element('dd', row[1]));
  });
  var stateNames = ['not begun', 'begun', 'done', 'latest'];
  recent.day_orders.forEach(function (day, i) {
    var li = element('li', 'Day ' + (i + 1), 'state-' + day.count);
    li.title = stateNames[day.count] || String(day.count);
    li.appendChild(element('div', stateNames[day.count] || String(day.count), 'muted'));
    document.getElementById('days').appendChild(li);
  });
  var unitNames = ['1-2', '1-3', '3-3', '3-4', '2-3', '4-3', '4-4', '6-3', '6-4', '5-3'];
  texts.activity.forEach(function (unit, i) {
    var done = unit.result === 1;
    var li = element('li', unitNames[i] + (done ? ' ✓' : ''), done ? 'done' : '');
    li.title = 'day ' + unitNames[i].replace('-', ', unit ') + (done ? ': studied' : ': not yet');
    document.getElementById('units').appendChild(li);
  });

  // ---- study types and goals: weights 0-100 (twice the count, 100 above 50) ----
  function graphTable(id, rows) {
    var table = document.getElementById(id);
    var head = element('tr');
    ['', 'all runs', 'today', 'time'].forEach(function (t, i) { head.appendChild(element('th', t, i ? 'number' : '')); });
    table.appendChild(head);
    rows.forEach(function (row) {
      var tr = element('tr');
      tr.appendChild(element('td', row.activity_title));
      tr.appendChild(element('td', String(row.total_count), 'number'));
      tr.appendChild(element('td', String(row.today_count), 'number'));
      tr.appendChild(element('td', hoursMinutes(row.study_time), 'number'));
      table.appendChild(tr);
    });
  }
  graphTable('activity-table', texts.activity_graph);
  graphTable('goals-table', texts.goal_graph);

  // ---- words, sentences, results, books ----
  texts.word.forEach(function (w) { document.getElementById('words').appendChild(element('li', plain(w.content))); });
  texts.sentence.forEach(function (s) { document.getElementById('sentences').appendChild(element('li', plain(s.content))); });
  texts.result.forEach(function (r) {
    var li = element('li', plain(r.content));
    li.appendChild(element('span', r.result || '(no result yet)', 'verdict'));
    document.getElementById('results').appendChild(li);
  });
  var selected = data.book.id ? recent.seq - 1 : -1;
  texts.thumb.forEach(function (t, i) {
    var name = String(t.url).replace(/^.*\//, '').replace(/\.png$/, '');
    var li = element('li', (i + 1) + '. ' + name, i === selected ? 'selected' : '');
    li.title = t.url + ' / ' + t.blurUrl;
    document.getElementById('books').appendChild(li);
  });

  // ---- the charts ----
  if (typeof Chart === 'undefined') throw new Error('Chart.js is missing from the page');
  Chart.defaults.font.family = getComputedStyle(document.body).fontFamily;
  Chart.defaults.animation = false;
  var common = { responsive: false, animation: false, plugins: { legend: { position: 'bottom' } } };
  function options(extra) { return Object.assign({}, common, extra); }

  var charts = [];
  charts.push(new Chart(document.getElementById('week'), {
    type: 'bar',
    data: {
      labels: weekLabels,
      datasets: [
        { label: 'Season 1', data: season(0), backgroundColor: '#f0883e' },
        { label: 'Season 2', data: season(8), backgroundColor: '#3b82c4' }
      ]
    },
    options: options({ scales: { y: { beginAtZero: true, title: { display: true, text: 'minutes' } } } })
  }));
  function weightChart(id, type, rows) {
    var config = {
      type: type,
      data: {
        labels: rows.map(function (r) { return r.activity_title; }),
        datasets: [
          { label: 'all runs', data: rows.map(function (r) { return Number(r.total_count_weight); }),
            backgroundColor: type === 'radar' ? 'rgba(240,136,62,0.25)' : '#f0883e', borderColor: '#f0883e' },
          { label: 'today', data: rows.map(function (r) { return Number(r.today_count_weight); }),
            backgroundColor: type === 'radar' ? 'rgba(123,201,111,0.25)' : '#7bc96f', borderColor: '#7bc96f' }
        ]
      },
      options: type === 'radar'
        ? options({ scales: { r: { min: 0, max: 100, ticks: { stepSize: 25 } } } })
        : options({ indexAxis: 'y', scales: { x: { min: 0, max: 100 } } })
    };
    return new Chart(document.getElementById(id), config);
  }
  charts.push(weightChart('activity', 'bar', texts.activity_graph));
  charts.push(weightChart('goals', 'radar', texts.goal_graph));

  // What each chart drew, read back from its elements: a bar's end or a
  // point's distance from the centre turned into a value by the chart's own
  // scale.
  function drawn(chart) {
    var out = { id: chart.canvas.id, type: chart.config.type, labels: chart.data.labels.slice(), datasets: [] };
    chart.data.datasets.forEach(function (dataset, i) {
      var meta = chart.getDatasetMeta(i);
      var values = meta.data.map(function (el) {
        var value;
        if (chart.config.type === 'radar') {
          var r = chart.scales.r;
          value = r.getValueForDistanceFromCenter(Math.hypot(el.x - r.xCenter, el.y - r.yCenter));
        } else {
          var scale = chart.scales[meta.vAxisID];
          value = scale.getValueForPixel(scale.axis === 'x' ? el.x : el.y);
        }
        return Math.round(value * 1000) / 1000;
      });
      out.datasets.push({ label: dataset.label, values: values });
    });
    return out;
  }
  document.getElementById('drawn').textContent = JSON.stringify(charts.map(drawn));
})();
