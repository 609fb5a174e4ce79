"""The Kubernetes manifests of packaging/kubernetes/, read by kubectl offline.

kubectl reads every file of the folder as it would for a cluster (`kubectl annotate --local`
parses and prints them without one; `create --dry-run=client` asks a server for its kinds), and
the objects it prints are held to the image and the server they run: the image's user, port and
data folder as scripts/make-image.sh builds them, the probes on /healthz and /readyz, a grace
period longer than the preStop wait and the drain that `orvane-serve --help` states, the
restricted security context, resources, a Service that reaches the pods' port, and a ConfigMap
whose data.ini is the sample's, byte for byte.

Usage: kubernetes_test.py SOURCE_DIR ORVANE_SERVE
Exit 77 (skipped) where no kubectl is installed.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile


def skip(why):
    print("SKIP: " + why)
    sys.exit(77)


class Failures:
    def __init__(self):
        self.found = []

    def check(self, holds, what):
        if not holds:
            self.found.append(what)


def documents(text):
    """The JSON objects that kubectl prints one after another."""
    decoder = json.JSONDecoder()
    objects, at = [], 0
    while at < len(text):
        if text[at].isspace():
            at += 1
            continue
        value, at = decoder.raw_decode(text, at)
        objects.extend(value["items"] if value.get("kind") == "List" else [value])
    return objects


def read_manifests(kubectl, folder):
    with tempfile.TemporaryDirectory(prefix="orvane_kubectl_") as home:
        # No configuration and no cluster: kubectl must not reach for one.
        environment = {"HOME": home, "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                       "KUBECONFIG": os.path.join(home, "none")}
        done = subprocess.run([kubectl, "annotate", "--local", "-f", folder, "-o", "json",
                               "orvane.example/checked=offline"],
                              capture_output=True, text=True, env=environment, timeout=60)
    if done.returncode != 0:
        print("FAIL: kubectl: " + done.stderr)
        sys.exit(1)
    return documents(done.stdout)


def image_facts(source_dir):
    with open(os.path.join(source_dir, "scripts/make-image.sh"), encoding="utf-8") as f:
        script = f.read()
    return {name: re.search(rf"^{name}=(\S+)$", script, re.M).group(1)
            for name in ("uid", "data_dir", "pictures")}


def drain_seconds(orvane_serve):
    usage = subprocess.run([orvane_serve, "--help"], capture_output=True, text=True,
                           check=True).stdout
    return int(re.search(r"in flight get (\d+)\W+s to finish", usage).group(1))


def check_deployment(f, deployment, service, image, drain):
    pod = deployment["spec"]["template"]["spec"]
    labels = deployment["spec"]["template"]["metadata"]["labels"]
    selector = deployment["spec"]["selector"]["matchLabels"]
    f.check(selector.items() <= labels.items(), "the Deployment's selector misses its pods")
    f.check(service["spec"]["selector"].items() <= labels.items(),
            "the Service's selector misses the pods")
    containers = pod["containers"]
    f.check(len(containers) == 1, "the pod has other containers")
    container = containers[0]
    ports = {p.get("name"): p["containerPort"] for p in container.get("ports", [])}
    f.check(list(ports.values()) == [8080], f"the container's ports are {ports}, not the image's 8080")
    for target in [p["targetPort"] for p in service["spec"]["ports"]]:
        f.check(target in ports or target in ports.values(),
                f"the Service's targetPort {target} is no port of the container")
    args = container.get("args", [])
    f.check(not {"--listen", "--data", "--root"} & set(args),
            f"the container's args {args} move the image's address or data")

    for probe, path in [("livenessProbe", "/healthz"), ("readinessProbe", "/readyz")]:
        http = container.get(probe, {}).get("httpGet", {})
        f.check(http.get("path") == path, f"the {probe} asks {http.get('path')}, not {path}")
        f.check(http.get("port") in ports or http.get("port") in ports.values(),
                f"the {probe} asks port {http.get('port')}, not the container's")

    wait = container.get("lifecycle", {}).get("preStop", {}).get("sleep", {}).get("seconds", 0)
    f.check(wait > 0, "no preStop wait: the endpoint may still send requests after SIGTERM")
    grace = pod.get("terminationGracePeriodSeconds", 30)
    f.check(grace > wait + drain,
            f"terminationGracePeriodSeconds {grace} is not above the preStop wait {wait} and the "
            f"drain {drain}")

    pod_security = pod.get("securityContext", {})
    security = container.get("securityContext", {})
    f.check(security.get("runAsNonRoot") is True or pod_security.get("runAsNonRoot") is True,
            "runAsNonRoot is not set")
    user = security.get("runAsUser", pod_security.get("runAsUser"))
    f.check(str(user) == image["uid"], f"runAsUser is {user}, not the image's {image['uid']}")
    f.check(security.get("readOnlyRootFilesystem") is True, "the root file system is writable")
    f.check(security.get("allowPrivilegeEscalation") is False, "privilege escalation is allowed")
    f.check(security.get("capabilities", {}).get("drop") == ["ALL"], "not every capability dropped")
    f.check(pod_security.get("seccompProfile", {}).get("type") == "RuntimeDefault",
            "no seccomp profile")
    resources = container.get("resources", {})
    for kind in ("requests", "limits"):
        f.check("memory" in resources.get(kind, {}), f"no memory in the container's {kind}")
        f.check("cpu" in resources.get(kind, {}), f"no cpu in the container's {kind}")
    return pod, container


def check_data(f, pod, container, config_map, image, sample):
    mounts = {m["mountPath"]: m for m in container.get("volumeMounts", [])}
    mount = mounts.get(image["data_dir"])
    f.check(mount is not None, f"nothing is mounted at the image's {image['data_dir']}")
    if not mount:
        return
    f.check(mount.get("readOnly") is True and "subPath" not in mount,
            "the data folder is writable, or one file of it, which updates do not reach")
    volumes = {v["name"]: v for v in pod.get("volumes", [])}
    source = volumes.get(mount["name"], {}).get("configMap", {}).get("name")
    f.check(source == config_map["metadata"]["name"],
            f"the data folder is not the ConfigMap {config_map['metadata']['name']}")
    with open(sample, encoding="utf-8") as s:
        f.check(config_map.get("data", {}).get("data.ini") == s.read(),
                "the ConfigMap's data.ini is not the sample's")


def main():
    source_dir, orvane_serve = sys.argv[1:]
    kubectl = shutil.which("kubectl")
    if not kubectl:
        skip("kubectl is not installed (scripts/install-deps.sh installs Debian's)")
    objects = read_manifests(kubectl, os.path.join(source_dir, "packaging/kubernetes"))
    by_kind = {}
    for o in objects:
        by_kind.setdefault(o["kind"], []).append(o)
    kinds = sorted(by_kind)
    if kinds != ["ConfigMap", "Deployment", "Service"] or any(len(v) != 1 for v in by_kind.values()):
        print(f"FAIL: the manifests hold {[o['kind'] for o in objects]}, not one Deployment, "
              "Service and ConfigMap")
        sys.exit(1)
    print("ok: kubectl reads a Deployment, a Service and a ConfigMap")

    f = Failures()
    image = image_facts(source_dir)
    drain = drain_seconds(orvane_serve)
    pod, container = check_deployment(f, by_kind["Deployment"][0], by_kind["Service"][0], image,
                                      drain)
    check_data(f, pod, container, by_kind["ConfigMap"][0], image,
               os.path.join(source_dir, "sample/data.ini"))
    for found in f.found:
        print("FAIL: " + found)
    if f.found:
        sys.exit(1)
    print(f"ok: probes, a grace above the preStop wait and the {drain} s drain, a restricted "
          f"security context as uid {image['uid']}, resources, and the sample's data.ini at "
          f"{image['data_dir']}")
    print("PASS: the Kubernetes manifests")


if __name__ == "__main__":
    main()
