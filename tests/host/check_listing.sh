#!/usr/bin/env bash
# The demo host writes the current company's listing headless: a PDF with the listing's texts and
# document information (read back with pdftotext and pdfinfo), the spreadsheet, and on a bad path
# or a failed load a message on standard error, a non-zero exit and no file.
#   check_listing.sh HOST [ARGS...]   (HOST run with KNMCONBP_DB pointing at a fresh file)
set -uo pipefail
work=$(mktemp -d "${KNMCONBP_TEST_TMP:-${TMPDIR:-/tmp}}/listing-XXXXXX")
trap 'rm -rf "$work"' EXIT
export KNMCONBP_DB="$work/db.sqlite"
fail() { echo "FAIL: $*"; exit 1; }

out=$("$@" --company 1 --listing "$work/listado.pdf" 2>"$work/err") || fail "pdf: exit $? $(cat "$work/err")"
[[ $out == *"pages: 1"* && $out == *"rows: "* ]] || fail "pdf: printed '$out'"
rows=$(sed -n 's/^rows: //p' <<<"$out")
[[ $rows -gt 0 ]] || fail "pdf: no rows"
text=$(pdftotext -layout "$work/listado.pdf" -) || fail "pdftotext"
for want in "Industrias Andinas S.A." "860012345" "Número de Registros Detalle: $rows" "Usuario: DEMO" \
            "Tarsol: KNmConbp" "Velmarq" "Página: 1" "Consecutivo"; do
  [[ $text == *"$want"* ]] || fail "pdf text lacks '$want'"
done
info=$(pdfinfo "$work/listado.pdf") || fail "pdfinfo"
grep -Eq '^Title: +Validación Documentación Vencida$' <<<"$info" || fail "title: $info"
grep -Eq '^Subject: +Validación Documentación Vencida$' <<<"$info" || fail "subject: $info"
grep -Eq '^Author: +Velmarq$' <<<"$info" || fail "author: $info"

out=$("$@" --company 1 --listing "$work/listado.xlsx" 2>"$work/err") || fail "xlsx: exit $? $(cat "$work/err")"
[[ $out == *"rows: $rows"* ]] || fail "xlsx: printed '$out'"
[[ $(head -c 2 "$work/listado.xlsx") == "PK" ]] || fail "xlsx: not a zip"

# Bad paths: a missing folder, unwritable ones (/proc is so even for root), an unknown kind; a
# failed load.
mkdir -m 0500 "$work/ro"
for bad in "$work/missing/listado.pdf" "$work/ro/listado.pdf" /proc/listado.pdf "$work/listado.doc"; do
  if [[ $bad == "$work/ro/"* && $(id -u) -eq 0 ]]; then continue; fi # root writes anywhere
  "$@" --company 1 --listing "$bad" >/dev/null 2>"$work/err" && fail "$bad: exit 0"
  [[ -s $work/err ]] || fail "$bad: nothing on stderr"
  [[ ! -e $bad ]] || fail "$bad: file left behind"
  [[ -z $(ls -A "$(dirname "$bad")" 2>/dev/null | grep '\.part$') ]] || fail "$bad: partial file left"
  grep -q "error:" "$work/err" || fail "$bad: no error line: $(cat "$work/err")"
done
# A user who may not use the company asked for: the listing would be another company's. Nobody is
# there to read the notice: it goes to standard error and nothing is written (and nothing waits).
timeout 30 "$@" --user AUXILIAR --company 1 --listing "$work/aux.pdf" >/dev/null 2>"$work/err"
code=$?
[[ $code -ne 0 && $code -ne 124 ]] || fail "company without rights: exit $code"
grep -q "AUXILIAR" "$work/err" && grep -q "empresa 1" "$work/err" || fail "company without rights: $(cat "$work/err")"
[[ ! -e $work/aux.pdf ]] || fail "company without rights: a listing of another company was written"
"$@" --company 1 --module "$work/no-such-module.so" --listing "$work/x.pdf" >/dev/null 2>"$work/err" &&
  fail "failed load: exit 0"
[[ -s $work/err && ! -e $work/x.pdf ]] || fail "failed load: no message or a file"
echo "ok: $rows rows"
