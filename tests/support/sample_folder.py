"""A scratch copy of the sample for a server to serve."""
import os
import shutil
import subprocess
import tempfile

from server import BIN, SAMPLE


class Folder:
    """A copy of the sample whose Fleet admiral wears a large uniform of `size` pixels."""

    def __init__(self, size=None):
        self.dir = tempfile.mkdtemp(prefix="orvane-load-test-")
        self.root = os.path.join(self.dir, "pictures")
        shutil.copytree(SAMPLE, self.root)
        self.data = os.path.join(self.root, "data.ini")
        if size:
            subprocess.run([os.path.join(BIN, "orvane-make-photo"), str(size[0]), str(size[1]),
                            os.path.join(self.root, "fleet", "uniforms", "fa.jpg")], check=True)

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)
