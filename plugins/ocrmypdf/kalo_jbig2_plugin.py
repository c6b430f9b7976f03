# SPDX-License-Identifier: BSD-2-Clause
# An OCRmyPDF plugin: after OCRmyPDF's own optimizer has done what it does
# for the images that are not bilevel, kalo-jbig2 recodes the bilevel ones
# as JBIG2, the document's pages sharing their dictionaries.
#
#     ocrmypdf --plugin /usr/local/share/kalo-jbig2/ocrmypdf/kalo_jbig2_plugin.py in.pdf out.pdf
#
# Lossless unless --jbig2-lossy; --jbig2-page-group-size N starts a new
# shared dictionary every N pages; -v tells each image; --jobs N codes N
# pages at once. The tool is the one named by
# --kalo-jbig2 PATH or KALO_JBIG2, else the one installed beside this
# plugin, else kalo-jbig2 on PATH. A named tool that is not there is a
# usage error; where none is found or the tool fails, or its file is not
# smaller, OCRmyPDF's own result stands, with a warning for a failure.
#
# OCRmyPDF's optimizer would hand bilevel images to an external JBIG2
# encoder of its own ("jbig2") when it finds one on PATH: while this plugin
# is loaded, that encoder is neither looked for nor run.

from __future__ import annotations

import logging
import os
import shutil
import subprocess
from pathlib import Path
from unittest import mock

import pikepdf

import ocrmypdf.builtin_plugins.optimize as builtin_optimize
import ocrmypdf.optimize
from ocrmypdf import hookimpl
from ocrmypdf._exec import pngquant
from ocrmypdf._pipeline import get_pdf_save_settings
from ocrmypdf.exceptions import BadArgsError, MissingDependencyError

log = logging.getLogger(__name__)

TOOL = 'kalo-jbig2'
TOOL_ENV = 'KALO_JBIG2'


class _NoExternalJbig2:
    """Stands in for OCRmyPDF's interface to an external JBIG2 encoder."""

    @staticmethod
    def available():
        return False

    @staticmethod
    def version():
        raise MissingDependencyError('jbig2')

    @staticmethod
    def convert_group_mp(_args):
        raise RuntimeError("no JBIG2 encoder but kalo-jbig2 is run")

    convert_single_mp = convert_group_mp


def _checks_but_jbig2(check_external_program):
    # Our tool does the JBIG2 coding; it is checked for by this plugin.
    def check(*, program, **kwargs):
        if program != 'jbig2':
            check_external_program(program=program, **kwargs)

    return check


def _named_tool(options):
    """The tool named by --kalo-jbig2 or KALO_JBIG2, or None."""
    return getattr(options, 'kalo_jbig2', None) or os.environ.get(TOOL_ENV) or None


def _find_tool(options):
    """The tool's path, or None where it is not found."""
    named = _named_tool(options)
    if named:
        return shutil.which(named) or None
    # Installed as PREFIX/share/kalo-jbig2/ocrmypdf/: the tool in PREFIX/bin.
    folders = Path(__file__).resolve().parents
    if len(folders) > 3:
        beside = folders[3] / 'bin' / TOOL
        if beside.is_file() and os.access(beside, os.X_OK):
            return str(beside)
    return shutil.which(TOOL)


@hookimpl
def add_options(parser):
    group = parser.add_argument_group(
        "kalo-jbig2", "Bilevel images recoded as JBIG2 by kalo-jbig2"
    )
    group.add_argument(
        '--kalo-jbig2',
        metavar='PATH',
        default=None,
        help=(
            f"The kalo-jbig2 program to run (default: ${TOOL_ENV}, else the one "
            "installed beside this plugin, else kalo-jbig2 on PATH)."
        ),
    )


@hookimpl(hookwrapper=True)
def check_options(options):
    named = _named_tool(options)
    if named and _find_tool(options) is None:
        raise BadArgsError(f"kalo-jbig2: {named} is not an executable program")
    if options.optimize > 0 and _find_tool(options) is None:
        log.warning(
            "kalo-jbig2 was not found: bilevel images are kept as OCRmyPDF's "
            "optimizer leaves them"
        )
    with mock.patch.object(
        builtin_optimize,
        'check_external_program',
        _checks_but_jbig2(builtin_optimize.check_external_program),
    ):
        yield


def _tool_arguments(options, group_size):
    # As many pages at once as OCRmyPDF runs jobs.
    args = ['-j', str(options.jobs)] if getattr(options, 'jobs', None) else []
    if options.jbig2_lossy:
        args.append('--lossy')
    if group_size:
        args += ['--group', str(group_size)]
    if getattr(options, 'verbose', 0):
        args.append('-v')  # a line for each image
    return args


def _recode(tool, source: Path, target: Path, options, group_size):
    """Runs the tool on `source`, logging what it says: None where it wrote
    `target`, else why not."""
    command = [tool, str(source), '-o', str(target)] + _tool_arguments(options, group_size)
    log.debug("running %s", ' '.join(command))
    try:
        proc = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
    except OSError as e:
        return str(e)
    for line in proc.stderr.decode('utf-8', 'replace').splitlines():
        log.info("%s", line)
    if proc.returncode != 0:
        return f"exit status {proc.returncode}"
    if not target.is_file() or target.stat().st_size == 0:
        return "no output written"
    return None


def _resave(recoded: Path, target: Path, pages: int, save_settings):
    """Saves `recoded` as OCRmyPDF saves its files; None, or why not."""
    try:
        with pikepdf.open(recoded) as pdf:
            if len(pdf.pages) != pages:
                return f"{len(pdf.pages)} pages written for {pages}"
            pdf.save(target, **save_settings)
    except (pikepdf.PdfError, OSError) as e:
        return f"the file written does not read back: {e}"
    return None


def _page_count(pdf_path: Path):
    with pikepdf.open(pdf_path) as pdf:
        return len(pdf.pages)


@hookimpl(tryfirst=True)
def optimize_pdf(input_pdf, output_pdf, context, executor, linearize):
    options = context.options
    # OCRmyPDF's optimizer sets the group size to its own default when none
    # was given; the tool's default is kept then.
    group_size = options.jbig2_page_group_size
    save_settings = dict(linearize=linearize, **get_pdf_save_settings(options.output_type))
    with mock.patch.object(ocrmypdf.optimize, 'jbig2enc', _NoExternalJbig2):
        result = ocrmypdf.optimize.optimize(input_pdf, output_pdf, context, save_settings, executor)
    messages = []
    if options.optimize == 0:
        messages.append("Optimization was disabled.")
        return result, messages
    if not pngquant.available():
        messages.append(
            "The optional dependency 'pngquant' was not found, so some image "
            "optimizations could not be attempted."
        )

    tool = _find_tool(options)
    if tool is None:
        messages.append("kalo-jbig2 was not found, so bilevel images were not recoded.")
        return result, messages
    recoded = output_pdf.with_name('kalo-jbig2.pdf')
    saved = output_pdf.with_name('kalo-jbig2.saved.pdf')
    failure = _recode(tool, output_pdf, recoded, options, group_size) or _resave(
        recoded, saved, _page_count(output_pdf), save_settings
    )
    if failure is not None:
        log.warning("kalo-jbig2 failed (%s): OCRmyPDF's own optimization is kept", failure)
        return result, messages
    before, after = output_pdf.stat().st_size, saved.stat().st_size
    if after >= before:
        log.info("kalo-jbig2: %d bytes, not smaller than %d: not used", after, before)
        return result, messages
    log.info("kalo-jbig2: %d bytes from %d", after, before)
    os.replace(saved, output_pdf)
    return output_pdf, messages
