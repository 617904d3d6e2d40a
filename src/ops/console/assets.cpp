/*
 * Holds the console's look and its browser behaviour as two texts compiled into the program, so no
 * asset files have to be installed beside it. The pages and these texts meet only through class
 * names, element names and data attributes: renaming one here or in the page markup breaks the
 * match without any compile error. The script is an aid on top of ordinary forms and links,
 * reacting to attributes the markup carries and doing nothing on pages that have none.
 */
#include "ops/console/assets.h"

namespace clicker::ops::console {

// The view points at a string literal, which lives as long as the program, so callers may keep it
// and nobody frees it. Colours used in many places are custom properties on :root; a change there
// reaches every rule that names the variable, while colours written out as hex in a rule have to
// be changed on their own. Sizes in rem follow the browser's root size, not the 15px set on body,
// so changing that 15px does not scale the spacing.
std::string_view StyleSheet() {
  // Order matters in this text. The max-width rules stand last because they override earlier rules
  // of equal weight, such as the padding of main and the columns of .charts; moved up, they would
  // lose. Chart columns are at least 460px wide: with a 16px root, main's 1180px less 20px padding
  // on each side leaves 1140px, enough for two columns and a 16px gap (936px) but not three
  // (1412px). Below 760px a single column replaces them, since 460px could overflow a small
  // screen.
  return R"css(
:root{--ink:#1d2430;--muted:#5d6878;--line:#dde2ea;--back:#f4f6f9;--card:#fff;--accent:#2f6fde;--accent-ink:#fff;
--good:#1f8a4c;--bad:#c0392b;--warn:#b7791f;font-family:system-ui,-apple-system,"Segoe UI",Roboto,"DejaVu Sans",sans-serif}
*{box-sizing:border-box}
body{margin:0;background:var(--back);color:var(--ink);font-size:15px;line-height:1.45}
a{color:var(--accent);text-decoration:none}a:hover{text-decoration:underline}
.top{display:flex;flex-wrap:wrap;align-items:center;gap:.5rem 1.5rem;padding:.6rem 1.25rem;background:#1d2430;color:#fff}
.brand{color:#fff;font-weight:700;font-size:1.05rem;display:flex;flex-direction:column;line-height:1.15}
.brand small{font-weight:400;color:#aab4c3;font-size:.75rem;letter-spacing:.04em;text-transform:uppercase}
.top nav{display:flex;flex-wrap:wrap;gap:.25rem;flex:1}
.top nav a{color:#d5dbe5;padding:.35rem .7rem;border-radius:6px}
.top nav a.on,.top nav a:hover{background:#334055;color:#fff;text-decoration:none}
.who{display:flex;align-items:center;gap:.6rem;margin:0;color:#aab4c3}
.who button{background:transparent;border:1px solid #55627a;color:#fff;padding:.3rem .7rem}
main{max-width:1180px;margin:0 auto;padding:1.25rem}
h1{font-size:1.45rem;margin:.25rem 0 1rem}h2{font-size:1.05rem;margin:0 0 .75rem}
.card{background:var(--card);border:1px solid var(--line);border-radius:10px;padding:1rem 1.1rem;margin-bottom:1rem}
.narrow{max-width:380px;margin:2rem auto}.narrow h1{margin:0 0 -.4rem}
label{display:flex;flex-direction:column;gap:.25rem;font-size:.85rem;color:var(--muted);font-weight:600}
input,select,textarea{font:inherit;color:var(--ink);padding:.45rem .55rem;border:1px solid #c5ccd8;border-radius:6px;background:#fff;min-width:0}
input:focus,select:focus,textarea:focus{outline:2px solid #9bbcf5;border-color:var(--accent)}
button,.button{font:inherit;font-weight:600;cursor:pointer;border:0;border-radius:6px;padding:.5rem 1rem;background:var(--accent);color:var(--accent-ink);display:inline-block}
button.secondary,.button.secondary{background:#e8edf5;color:var(--ink)}
form.stack,.narrow{display:flex;flex-direction:column;gap:.8rem}
.filters{display:flex;flex-wrap:wrap;align-items:flex-end;gap:.6rem;margin-bottom:.5rem}
.filters .grow{flex:1;min-width:12rem}
.muted{color:var(--muted);font-size:.88rem}
.empty{color:var(--muted);padding:2rem;text-align:center;background:var(--card);border:1px dashed var(--line);border-radius:10px}
.error{color:var(--bad);background:#fdecea;border:1px solid #f5c6c0;padding:.55rem .75rem;border-radius:6px}
.notice{color:var(--good);background:#e8f6ee;border:1px solid #bfe3cd;padding:.55rem .75rem;border-radius:6px}
.warn{color:var(--warn)}
.table-wrap{overflow-x:auto;background:var(--card);border:1px solid var(--line);border-radius:10px}
.card .table-wrap{border:0}
table{border-collapse:collapse;width:100%}
th,td{text-align:left;padding:.5rem .7rem;border-bottom:1px solid var(--line);vertical-align:top}
th{font-size:.78rem;text-transform:uppercase;letter-spacing:.04em;color:var(--muted);background:#f8f9fb}
tbody tr:last-child td{border-bottom:0}
table.list tbody tr:hover{background:#f6f9ff}
table.edit td{padding:.3rem .4rem}table.edit input[type=text]{width:100%}
table.edit input.short{width:7rem}
tr.fixed td:first-child{font-weight:600;color:var(--muted);padding-left:.7rem}
.num{text-align:right;font-variant-numeric:tabular-nums}.nowrap{white-space:nowrap}.center{text-align:center}
.clip{max-width:16rem;overflow:hidden;text-overflow:ellipsis;white-space:nowrap}
.pre{white-space:pre-wrap;word-break:break-word}
.badge{display:inline-block;padding:.1rem .55rem;border-radius:999px;font-size:.78rem;font-weight:700;background:#e8edf5;color:#3a4658}
.badge.paid{background:#e3f4ea;color:var(--good)}.badge.rejected{background:#fbe6e3;color:var(--bad)}.badge.new{background:#e6eefc;color:var(--accent)}
.badge.flag{background:#fdf0dc;color:var(--warn);margin:0 .2rem .2rem 0;white-space:nowrap}.badge.flag.none{background:#eef0f3;color:var(--muted)}
.flag-counts{display:flex;flex-wrap:wrap;gap:.4rem;margin:.25rem 0 .75rem}.flag-counts a{text-decoration:none}
.bulk{display:flex;flex-wrap:wrap;gap:.75rem;align-items:end;margin:.75rem 0}input.reference{width:6.5rem;padding:.3rem .4rem}
label.check{display:flex;flex-direction:row;gap:.5rem;align-items:flex-start;font-weight:400}label.check input{width:auto;margin:.2rem 0 0}
ul.flag-reasons{margin:.3rem 0 0;padding-left:1.1rem;font-size:.85rem;color:var(--muted)}
table.wide th,table.wide td{padding:.45rem .4rem;font-size:.88rem}table.wide .clip{max-width:12rem}
.pager{display:flex;gap:1rem;justify-content:flex-end;margin:.75rem 0}
.columns{display:grid;grid-template-columns:minmax(0,1fr) minmax(0,1.4fr);gap:1rem;align-items:start}
dl{display:grid;grid-template-columns:max-content minmax(0,1fr);gap:.35rem 1rem;margin:0 0 1rem}
dt{color:var(--muted);font-size:.85rem;font-weight:600}dd{margin:0;word-break:break-word}
dl.report{font-size:.9rem}dl.report dd{font-family:"DejaVu Sans Mono",ui-monospace,monospace;white-space:pre-wrap}
pre{white-space:pre-wrap;word-break:break-all;background:#f8f9fb;border:1px solid var(--line);border-radius:6px;padding:.75rem;font-size:.85rem}
form.inline{display:inline;margin:0}
.field-error{display:block;color:var(--bad);font-size:.8rem;font-weight:600;margin-top:.2rem;white-space:normal}
input[aria-invalid=true]{border-color:var(--bad);background:#fff6f5}
.card > label input.short{width:10rem}
fieldset.plain{border:0;margin:0;padding:0;min-width:0}
.confirm{color:#6b4a0f;background:#fdf3e1;border:1px solid #f0d49b;padding:.7rem .85rem;border-radius:6px;margin-bottom:1rem}
.confirm p{margin:0 0 .6rem}
ul.errors{margin:.35rem 0 0 1.2rem;padding:0}
.version-text{font-weight:400;color:var(--muted)}
form.inline.role select{padding:.3rem .4rem;margin-right:.3rem}form.inline + form.inline{margin-left:.4rem}
.tabs{display:flex;gap:.25rem;margin-bottom:.5rem}.tabs a{padding:.35rem .8rem;border-radius:6px;background:#e8edf5;color:var(--ink)}
.tabs a.on{background:var(--accent);color:#fff}
.charts{display:grid;grid-template-columns:repeat(auto-fill,minmax(460px,1fr));gap:1rem}
figure.chart{margin:0;background:var(--card);border:1px solid var(--line);border-radius:10px;padding:.8rem 1rem}
figcaption{font-weight:700;margin-bottom:.3rem}
svg{width:100%;height:auto;display:block}
svg .bar{fill:var(--accent)}svg .bar:hover{fill:#1c4fa8}svg .grid{stroke:#e6e9ef;stroke-width:1}
svg .axis{fill:var(--muted);font-size:11px}
details summary{cursor:pointer;color:var(--accent);font-size:.85rem;margin-top:.3rem}
table.compact td,table.compact th{padding:.25rem .5rem;font-size:.85rem}
code{font-size:.85rem}
@media (max-width:760px){.top nav{order:3;flex-basis:100%;flex-wrap:nowrap;overflow-x:auto;scrollbar-width:none}.who{margin-left:auto}
.who span{display:none}.columns{grid-template-columns:1fr}.charts{grid-template-columns:1fr}main{padding:.8rem}
.top{padding:.6rem .8rem}.clip{max-width:9rem}th,td{padding:.45rem .5rem}dl{grid-template-columns:1fr}dt{margin-top:.3rem}}
)css";
}

// The handlers are attached once, to the elements present when the script runs, so it has to run
// after the page's markup is parsed, and elements added later get none. Cancelling the question
// stops the button's click, and with it the posting of the form. A select submits through
// form.submit(), which skips the browser's field validation and fires no submit event, so a submit
// listener added to such a form would not see it.
std::string_view Script() {
  // The version hint accepts 1 to 10 digits up to 2147483647, the largest signed 32-bit value, and
  // goes blank for anything else. Leading zeros are dropped first, so 007 counts as 7. In the
  // layout only the dots and the number of other characters matter: with layout 1.2.34, the input
  // 1050 has the four digits it needs and shows 1.0.50, while 105 does not fit and gets a dot
  // between all digits, 1.0.5. The result goes in as textContent, so it is never read as markup.
  // The raw literal keeps the backslash in the pattern as written.
  return R"js(
document.querySelectorAll('select[data-submit]').forEach(function (s) {
  s.addEventListener('change', function () { s.form.submit(); });
});
document.querySelectorAll('button[data-confirm]').forEach(function (b) {
  b.addEventListener('click', function (e) { if (!window.confirm(b.dataset.confirm)) e.preventDefault(); });
});
// The version a number means, while it is typed: the server's rule
// (VersionText in config_pages.cpp), its words from the page.
document.querySelectorAll('[data-version-text]').forEach(function (out) {
  var field = document.getElementsByName(out.dataset.versionText)[0];
  if (!field) return;
  field.addEventListener('input', function () {
    var digits = field.value.trim(), layout = out.dataset.layout;
    if (!/^[0-9]{1,10}$/.test(digits) || Number(digits) > 2147483647) { out.textContent = ''; return; }
    digits = String(Number(digits));
    if (digits === '0') { out.textContent = out.dataset.none; return; }
    var text = '', next = 0;
    if (layout.replace(/\./g, '').length === digits.length) {
      for (var i = 0; i < layout.length; i++) text += layout[i] === '.' ? '.' : digits[next++];
    } else {
      text = digits.split('').join('.');
    }
    out.textContent = out.dataset.means.replace('{v}', text);
  });
});
)js";
}

}  // namespace clicker::ops::console
