/*
 * Two string constants dress the report and make it interactive, and they depend on the markup of
 * its tables. A header click or Enter reads the cells' text, reorders the rows of the first tbody
 * and records the direction in aria-sort on the header. That attribute is the only sort state: the
 * script reads it to choose the next direction, and the style sheet draws the arrow from it.
 * Ascending order puts numbers before text, with empty cells counted as text, and descending order
 * is the exact reverse.
 */
#ifndef ADMIXSWEEP_HTML_REPORT_STYLE_H
#define ADMIXSWEEP_HTML_REPORT_STYLE_H

// The style sheet (screen and print) and the script of the HTML report, put
// inline into every report: the file must open anywhere without a network.

namespace admixsweep {

// The raw literal keeps escapes such as \25B2 for the CSS parser; in an ordinary literal C++ would
// read them as octal. The print block must stay last, because its selectors are no more specific
// than the screen rules and win only by coming later, as th's static position does over sticky.
// Printing hides every summary, so the script's beforeprint handler opens the details elements,
// which would otherwise leave no trace on paper. Row banding counts current positions, so it stays
// alternating after a sort.
inline constexpr const char* kReportStyle = R"css(
:root{color-scheme:light;--ink:#1d1d1f;--muted:#5c5f66;--rule:#d5d8dd;--band:#f4f6f8;--accent:#2f5d8a}
*{box-sizing:border-box}
body{margin:0 auto;max-width:72rem;padding:1.5rem 2rem 3rem;color:var(--ink);background:#fff;
font:15px/1.5 "DejaVu Sans",Arial,sans-serif}
header h1{font-size:1.6rem;margin:0 0 .2rem}
header p{margin:0;color:var(--muted)}
nav{margin:1rem 0 1.5rem;padding:.5rem .8rem;background:var(--band);border-radius:4px}
nav a{margin-right:1.1rem;color:var(--accent);text-decoration:none}
nav a:hover{text-decoration:underline}
section{margin:2rem 0}
h2{font-size:1.2rem;border-bottom:2px solid var(--rule);padding-bottom:.2rem;margin-bottom:.7rem}
dl.facts{display:grid;grid-template-columns:max-content 1fr;gap:.25rem 1.2rem;margin:0}
dl.facts dt{color:var(--muted)}
dl.facts dd{margin:0;overflow-wrap:anywhere}
code,pre,.digest{font-family:"DejaVu Sans Mono",monospace;font-size:.9em}
pre.report-line{font-size:1.25rem;padding:.6rem .9rem;background:var(--band);border-left:4px solid var(--accent);
margin:.4rem 0}
.note{color:var(--muted);margin:.3rem 0}
.scroll{overflow-x:auto}
table{border-collapse:collapse;font-size:.88rem;margin:.4rem 0}
th,td{padding:.22rem .6rem;border-bottom:1px solid var(--rule);text-align:left;white-space:nowrap}
th{background:var(--band);position:sticky;top:0}
td.n{text-align:right;font-variant-numeric:tabular-nums}
table.sortable th{cursor:pointer;user-select:none}
table.sortable th[aria-sort=ascending]::after{content:" \25B2";font-size:.7em}
table.sortable th[aria-sort=descending]::after{content:" \25BC";font-size:.7em}
tbody tr:nth-child(even){background:#fafbfc}
figure{margin:.6rem 0}
figure img{max-width:100%;height:auto;border:1px solid var(--rule)}
figcaption{color:var(--muted);font-size:.88rem}
details{margin:.6rem 0}
summary{cursor:pointer;color:var(--accent)}
footer{margin-top:3rem;color:var(--muted);font-size:.85rem;border-top:1px solid var(--rule);padding-top:.5rem}
@media print{
@page{size:A4;margin:16mm 14mm}
body{max-width:none;padding:0;font-size:10pt}
nav,summary{display:none}
a{color:inherit;text-decoration:none}
section{break-inside:auto;margin:1.2rem 0}
h2{break-after:avoid}
figure{break-inside:avoid}
figure img{border:none}
table{font-size:8pt}
th{position:static}
thead{display:table-header-group}
tr{break-inside:avoid}
tbody tr:nth-child(even){background:none}
.scroll{overflow:visible}
}
)css";

// Sorts a table.sortable by the column of a header cell clicked (or given
// Enter), numbers as numbers, and opens every <details> before printing.
inline constexpr const char* kReportScript = R"js(
(function(){
function key(cell){var t=cell.textContent.trim();var n=Number(t);return t!==""&&!isNaN(n)?n:t;}
function compare(a,b){if(typeof a===typeof b)return a<b?-1:a>b?1:0;return typeof a==="number"?-1:1;}
document.querySelectorAll("table.sortable").forEach(function(table){
var heads=table.tHead?table.tHead.rows[0].cells:[];
Array.prototype.forEach.call(heads,function(th,column){
function sort(){
var up=th.getAttribute("aria-sort")!=="ascending";
Array.prototype.forEach.call(heads,function(h){h.removeAttribute("aria-sort");});
th.setAttribute("aria-sort",up?"ascending":"descending");
var body=table.tBodies[0];var rows=Array.prototype.slice.call(body.rows);
rows.sort(function(a,b){var c=compare(key(a.cells[column]),key(b.cells[column]));return up?c:-c;});
rows.forEach(function(r){body.appendChild(r);});}
th.addEventListener("click",sort);
th.addEventListener("keydown",function(e){if(e.key==="Enter")sort();});});});
window.addEventListener("beforeprint",function(){
document.querySelectorAll("details").forEach(function(d){d.open=true;});});
})();
)js";

}  // namespace admixsweep

#endif
