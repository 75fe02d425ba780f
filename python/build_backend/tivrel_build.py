# SPDX-License-Identifier: MIT
"""The build backend of the Python module tivrel (PEP 517), over the project's own CMake build.

pip runs it from the source tree (pyproject.toml names it with backend-path): it builds the module
with CMake for the interpreter that runs it, installs the module's install component into a
staging folder and packs that into a wheel, with the metadata of pyproject.toml's [project] table.
It needs only the standard library, CMake, a C++20 compiler and pybind11, so that
`pip install --no-build-isolation .` works offline in a new virtual environment, which holds pip
and setuptools but not the wheel package that setuptools needs to make a wheel.
"""

import base64
import hashlib
import io
import os
import shutil
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import zipfile

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def _toml():
    if sys.version_info >= (3, 11):
        import tomllib
        return tomllib
    import tomli
    return tomli


def _project():
    with open(os.path.join(SOURCE, "pyproject.toml"), "rb") as f:
        return _toml().load(f)["project"]


def _metadata(project):
    lines = [
        "Metadata-Version: 2.1",
        f"Name: {project['name']}",
        f"Version: {project['version']}",
        f"Summary: {project['description']}",
        f"License: {project['license']['text']}",
        f"Requires-Python: {project['requires-python']}",
    ]
    lines += [f"Author: {author['name']}" for author in project.get("authors", [])]
    lines += [f"Classifier: {classifier}" for classifier in project.get("classifiers", [])]
    lines += [f"Project-URL: {name}, {url}" for name, url in project.get("urls", {}).items()]
    readme = project.get("readme")
    if readme:
        lines.append("Description-Content-Type: text/markdown")
        with open(os.path.join(SOURCE, readme), encoding="utf-8") as f:
            return "\n".join(lines) + "\n\n" + f.read()
    return "\n".join(lines) + "\n"


def _wheel_tag():
    interpreter = f"cp{sys.version_info.major}{sys.version_info.minor}"
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"{interpreter}-{interpreter}-{platform}"


def _dist_name(project):
    return f"{project['name']}-{project['version']}"


def _run(command):
    print("+", " ".join(command), flush=True)
    subprocess.run(command, check=True)


def _stage_module(staging, build):
    """Builds the module for this interpreter and installs it, with its stubs, into staging."""
    configure = ["cmake", "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                 f"-DPython_EXECUTABLE={sys.executable}", "-DTIVREL_BUILD_PYTHON=ON",
                 "-DTIVREL_BUILD_TESTS=OFF", "-DTIVREL_BUILD_BENCH=OFF", "-DTIVREL_BUILD_CLI=OFF",
                 "-DTIVREL_BUILD_APP=OFF", "-DTIVREL_PYTHON_INSTALL_DIR=."]
    if shutil.which("ninja"):
        configure += ["-G", "Ninja"]
    _run(configure)
    _run(["cmake", "--build", build, "--target", "tivrel_python", "--parallel"])
    _run(["cmake", "--install", build, "--component", "python", "--prefix", staging])


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def get_requires_for_build_wheel(config_settings=None):
    return [] if sys.version_info >= (3, 11) else ["tomli"]


def get_requires_for_build_sdist(config_settings=None):
    return get_requires_for_build_wheel(config_settings)


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    project = _project()
    dist_info = f"{_dist_name(project)}.dist-info"
    wheel_name = f"{_dist_name(project)}-{_wheel_tag()}.whl"
    with tempfile.TemporaryDirectory(prefix="tivrel-wheel-") as work:
        staging = os.path.join(work, "staging")
        _stage_module(staging, os.path.join(work, "build"))
        files = {}
        for folder, _, names in os.walk(staging):
            for name in names:
                path = os.path.join(folder, name)
                with open(path, "rb") as f:
                    files[os.path.relpath(path, staging).replace(os.sep, "/")] = f.read()
        if not any(name.endswith(sysconfig.get_config_var("EXT_SUFFIX")) for name in files):
            raise RuntimeError(f"the build installed no module, only: {sorted(files)}")
        with open(os.path.join(SOURCE, "LICENSE"), "rb") as f:
            files[f"{dist_info}/LICENSE"] = f.read()
        files[f"{dist_info}/METADATA"] = _metadata(project).encode()
        files[f"{dist_info}/WHEEL"] = (
            "Wheel-Version: 1.0\nGenerator: tivrel_build\nRoot-Is-Purelib: false\n"
            f"Tag: {_wheel_tag()}\n").encode()
        files[f"{dist_info}/top_level.txt"] = b"tivrel\n"
        record = [_record_line(name, data) for name, data in sorted(files.items())]
        record.append(f"{dist_info}/RECORD,,")
        files[f"{dist_info}/RECORD"] = ("\n".join(record) + "\n").encode()
        with zipfile.ZipFile(os.path.join(wheel_directory, wheel_name), "w",
                             zipfile.ZIP_DEFLATED) as wheel:
            for name, data in files.items():
                wheel.writestr(name, data)
    return wheel_name


def build_sdist(sdist_directory, config_settings=None):
    """The sources that git tracks (or, outside a checkout, all but the build folders), and the
    metadata, in a .tar.gz."""
    project = _project()
    top = _dist_name(project)
    try:
        tracked = subprocess.run(["git", "-C", SOURCE, "ls-files", "-z"], check=True,
                                 capture_output=True).stdout.decode().split("\0")
    except (OSError, subprocess.CalledProcessError):
        # Not a git checkout, such as an unpacked sdist: everything but the build folders.
        tracked = []
        for folder, subfolders, names in os.walk(SOURCE):
            subfolders[:] = [s for s in subfolders if s not in (".git", "build")]
            tracked += [os.path.relpath(os.path.join(folder, n), SOURCE) for n in names]
    name = f"{top}.tar.gz"
    with tarfile.open(os.path.join(sdist_directory, name), "w:gz", format=tarfile.PAX_FORMAT) as sdist:
        for path in sorted(p for p in tracked if p and os.path.isfile(os.path.join(SOURCE, p))):
            sdist.add(os.path.join(SOURCE, path), f"{top}/{path}", recursive=False)
        info = _metadata(project).encode()
        entry = tarfile.TarInfo(f"{top}/PKG-INFO")
        entry.size = len(info)
        sdist.addfile(entry, io.BytesIO(info))
    return name
