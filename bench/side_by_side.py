#!/usr/bin/env python3
"""Times whole processes side by side in one run, alternating them so that both see the same
machine: orvane-convert against djpeg -bmp, and orvane-compose against ImageMagick's convert doing
the same composition. Also reports the peak memory of converting the large picture.

Usage: bench/side_by_side.py BUILD_DIR [ROUNDS]
"""
import os
import statistics
import shutil
import subprocess
import sys
import tempfile
import time

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 20
root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sample = os.path.join(root, "sample")
# Outputs go to memory where there is a tmpfs, for both sides alike: the disk is not measured.
work = tempfile.mkdtemp(prefix="orvane-bench-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)


def run(cmd, cwd=None):
    subprocess.run(cmd, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def spawn(cmd, cwd=None):
    """Runs `cmd` once: (wall seconds, CPU seconds, peak KiB). posix_spawn, so that the child does
    not start as a copy of this Python process (its peak would count Python's pages)."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    actions = [(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)]
    start = time.perf_counter()
    here = os.getcwd()
    if cwd:
        os.chdir(cwd)
    try:
        pid = os.posix_spawn(cmd[0], cmd, os.environ, file_actions=actions)
    finally:
        os.chdir(here)
        os.close(devnull)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {' '.join(cmd)}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def timed(commands, cwd=None):
    """Median wall and CPU seconds of each command over `rounds`, runs interleaved."""
    walls = [[] for _ in commands]
    cpus = [[] for _ in commands]
    for _ in range(rounds):
        for i, cmd in enumerate(commands):
            wall, cpu, _ = spawn(cmd, cwd)
            walls[i].append(wall)
            cpus[i].append(cpu)
    return [(statistics.median(w), statistics.median(c)) for w, c in zip(walls, cpus)]


def peak_kib(cmd):
    """Peak resident memory of one run of `cmd`, measured by the kernel."""
    return spawn(cmd)[2]


# Pictures made by the converter benchmark's generator are photograph-like; make our own here
# with the JPEG writer of the sample generator so both tools read the same files.
pictures = {}
for w, h in ((400, 300), (4000, 3000)):
    path = os.path.join(work, f"photo-{w}.jpg")
    run([os.path.join(build, "bin", "orvane-make-photo"), str(w), str(h), path])
    pictures[(w, h)] = path

djpeg = shutil.which("djpeg")
print(f"# {rounds} rounds, whole processes, mean wall time")
for (w, h), jpeg in pictures.items():
    n = rounds if w < 1000 else max(3, rounds // 4)
    global_rounds, rounds = rounds, n
    ours, theirs = timed([
        [os.path.join(build, "bin", "orvane-convert"), jpeg, os.path.join(work, "ours.bmp")],
        [djpeg, "-bmp", "-outfile", os.path.join(work, "djpeg.bmp"), jpeg],
    ])
    rounds = global_rounds
    print(f"convert {w}x{h} (median of {n}): orvane-convert {ours[0] * 1000:.2f} ms "
          f"({ours[1] * 1000:.2f} ms CPU), djpeg -bmp {theirs[0] * 1000:.2f} ms "
          f"({theirs[1] * 1000:.2f} ms CPU), ratio {ours[0] / theirs[0]:.2f}")

big = pictures[(4000, 3000)]
pixels = 4000 * 3000 * 3
for name, cmd in (("orvane-convert", [os.path.join(build, "bin", "orvane-convert"), big,
                                      os.path.join(work, "ours.bmp")]),
                  ("djpeg -bmp", [djpeg, "-bmp", "-outfile", os.path.join(work, "djpeg.bmp"), big])):
    kib = peak_kib(cmd)
    print(f"peak memory {name} 4000x3000: {kib / 1024:.1f} MiB "
          f"({kib * 1024 / pixels:.2f} x the 24-bit pixel data of {pixels / 2**20:.1f} MiB)")

# The composition: the sample uniform with ten medals.
magick = shutil.which("convert")
if magick:
    os.makedirs(os.path.join(sample, "temp"), exist_ok=True)
    medals = ["valor", "service", "campaign", "merit", "wound", "longservice", "mom", "valor",
              "service", "merit"]
    codes = "[valor][svc][campaign][merit][wound][lsc][mom][valor][svc][merit]"
    im = [magick, "fleet/uniforms/fa.jpg", "fleet/rips/fa.jpg", "-geometry", "+236+100",
          "-composite"]
    x, y = 110, 90
    for i, medal in enumerate(medals):
        im += [f"medals/{medal}.jpg", "-geometry", f"+{x}+{y}", "-composite"]
        x += 28
        if i % 3 == 2:
            x, y = 110, y + 40
    im += ["BMP3:" + os.path.join(work, "magick.bmp")]
    ours, theirs = timed([
        [os.path.join(build, "bin", "orvane-compose"), "--id", "FA Drennic", "--uniform",
         "Fleet Dress", "--medals", codes, "--output", os.path.join(work, "ours-uniform.bmp")],
        im,
    ], cwd=sample)
    print(f"compose sample + 10 medals (median of {rounds}): orvane-compose {ours[0] * 1000:.2f} ms "
          f"({ours[1] * 1000:.2f} ms CPU), ImageMagick convert {theirs[0] * 1000:.2f} ms "
          f"({theirs[1] * 1000:.2f} ms CPU), {theirs[0] / ours[0]:.1f} x faster "
          f"({theirs[1] / ours[1]:.1f} x in CPU)")

shutil.rmtree(work)
