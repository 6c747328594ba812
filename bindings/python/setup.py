"""The wheel of one platform: certpick has no compiled extension, but the
native library inside the package binds the wheel to the platform it was
built for. The distribution therefore counts as platform-specific (the
package installs into platlib, Root-Is-Purelib: false) and the wheel is
tagged py3-none-PLATFORM, PLATFORM from bdist_wheel's --plat-name, which
scripts/release-python.sh always passes. Everything else is in
pyproject.toml."""
from setuptools import Distribution, setup
from wheel.bdist_wheel import bdist_wheel


class PlatformDistribution(Distribution):
    def has_ext_modules(self):
        return True


class PlatformWheel(bdist_wheel):
    def finalize_options(self):
        super().finalize_options()
        if not self.plat_name_supplied:
            raise SystemExit("certpick's wheel needs --plat-name (linux_x86_64, win32, win_amd64)")

    def get_tag(self):
        return "py3", "none", self.plat_name.replace("-", "_").replace(".", "_")


setup(distclass=PlatformDistribution, cmdclass={"bdist_wheel": PlatformWheel})
